// Type names from QMimeDatabase and icons from the icon theme, memoised per file-name suffix and
// per icon name. The memo stands where the desktop's own shell keeps its caches; the one-entry
// cache of the window (ResolveTypeInfo) sits in front of it.
#include "platform/shell_types.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <functional>
#include <vector>

namespace {

class IconList {
public:
    static IconList& instance() {
        static IconList list;
        return list;
    }

    int indexFor(const QString& key, const std::function<QIcon()>& make) {
        const auto found = byKey_.constFind(key);
        if (found != byKey_.constEnd()) return *found;
        icons_.push_back(make());
        const int index = int(icons_.size()) - 1;
        byKey_.insert(key, index);
        return index;
    }

    QIcon icon(int index) const {
        if (index < 0 || size_t(index) >= icons_.size()) return QIcon();
        return icons_[size_t(index)];
    }

private:
    std::vector<QIcon> icons_;
    QHash<QString, int> byKey_;
};

QIcon providerIcon(QFileIconProvider::IconType type) {
    static QFileIconProvider provider;
    return provider.icon(type);
}

// The suffix that decides the MIME glob match: everything after the first dot, or the whole
// name when there is none ("Makefile" has a type of its own).
QString memoKey(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(u'.', 1);
    return (dot < 0 ? fileName : fileName.mid(dot)).toLower();
}

}  // namespace

namespace ShellTypes {

ShellTypeInfo ForFileName(const QString& fileName) {
    static QHash<QString, ShellTypeInfo> memo;
    const QString key = memoKey(fileName);
    const auto found = memo.constFind(key);
    if (found != memo.constEnd()) return *found;

    static QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    ShellTypeInfo info;
    info.typeName = mime.comment();
    info.iconIndex = IconList::instance().indexFor(QStringLiteral("mime:") + mime.name(), [&mime] {
        QIcon icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
        if (icon.isNull()) icon = providerIcon(QFileIconProvider::File);
        return icon;
    });
    memo.insert(key, info);
    return info;
}

int FolderIcon() {
    return IconList::instance().indexFor(QStringLiteral("folder"), [] {
        return QIcon::fromTheme(QStringLiteral("folder"), providerIcon(QFileIconProvider::Folder));
    });
}

int OpenFolderIcon() {
    return IconList::instance().indexFor(QStringLiteral("folder-open"), [] {
        return QIcon::fromTheme(QStringLiteral("folder-open"), providerIcon(QFileIconProvider::Folder));
    });
}

QIcon Icon(int index) { return IconList::instance().icon(index); }

void InitIconTheme() {
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
        for (const QString& dir : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(dir + u'/' + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

}  // namespace ShellTypes
