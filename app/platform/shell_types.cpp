// Type names from QMimeDatabase and icons from the icon theme, memoised per extension and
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

// The name the MIME database is asked about: "file" + the extension (from the last dot), so that
// names with globs of their own ("CMakeLists.txt") do not give one .txt file another type than
// the next; a name without an extension is asked about as it is ("Makefile").
QString lookupName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? fileName : QStringLiteral("file") + fileName.mid(dot);
}

}  // namespace

namespace ShellTypes {

ShellTypeInfo ForFileName(const QString& fileName) {
    static QHash<QString, ShellTypeInfo> memo;
    const QString name = lookupName(fileName);
    const QString& key = name;  // exact: a few globs tell case apart ("*.C" is C++)
    const auto found = memo.constFind(key);
    if (found != memo.constEnd()) return *found;

    static QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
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
