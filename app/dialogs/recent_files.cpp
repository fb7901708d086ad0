// Menu entries made here carry a property that marks them, so Load can remove exactly its own
// entries from a menu that holds the window's other commands.
#include "dialogs/recent_files.h"

#include "dialogs/settings_store.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace norvane {

namespace {
// A dynamic property set on every separator and entry built here; RemoveMenuEntries deletes only
// the actions that carry it.
constexpr char kRecentEntryTag[] = "norvaneRecentEntry";
constexpr int kDefaultCount = 8;

QString ValueName(int index) { return QStringLiteral("Key%1").arg(index); }
}  // namespace

TRecentFiles::TRecentFiles(QMenu *fileMenu, const QString &subKey, OpenHandler onOpen,
                           QObject *parent)
    : QObject(parent), menu_(fileMenu), group_(subKey), onOpen_(std::move(onOpen)) {
    Load();
}

TRecentFiles::~TRecentFiles() { Save(); }

int TRecentFiles::Count() const {
    // On a first start the stored number is ignored and 8 is used; otherwise a missing value also
    // falls back to 8.
    if (IsFirstStart()) return kDefaultCount;
    return ReadSettingInt(QStringLiteral("Miscellaneous"), QStringLiteral("RecentFileNum"))
        .value_or(kDefaultCount);
}

void TRecentFiles::RemoveMenuEntries() {
    if (!menu_) return;
    const QList<QAction *> actions = menu_->actions();
    for (QAction *action : actions) {
        if (action->property(kRecentEntryTag).toBool()) {
            // Later, not now: the entry being clicked may be the one that led here.
            menu_->removeAction(action);
            action->deleteLater();
        }
    }
}

void TRecentFiles::Load() {
    files_.clear();
    RemoveMenuEntries();
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        // Missing values are skipped rather than kept as gaps, so if only Key0 and Key2 are
        // present the list has two entries. Each path is cut to 1024 characters.
        if (const std::optional<QString> path = ReadSettingString(group_, ValueName(i))) {
            files_.append(path->left(1024));
        }
    }
    if (!menu_ || files_.isEmpty()) return;
    // The separator is tagged too, so a reload removes it along with the entries and separators do
    // not pile up.
    QAction *separator = menu_->addSeparator();
    separator->setProperty(kRecentEntryTag, true);
    const QFontMetrics metrics(menu_->font());
    for (int i = 0; i < files_.size(); ++i) {
        const QString path = files_[i];
        QString shortened = metrics.elidedText(path, Qt::ElideMiddle, kCaptionWidth);
        shortened.replace(u'&', QStringLiteral("&&"));  // a path's '&' is no mnemonic
        // Captions read "&1 path", "&2 path" and so on, which makes the number the keyboard
        // mnemonic; the lambda keeps the full, unshortened path.
        QAction *entry = menu_->addAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), shortened));
        entry->setProperty(kRecentEntryTag, true);
        entry->setToolTip(path);
        entry->setStatusTip(path);
        connect(entry, &QAction::triggered, this, [this, path] {
            if (onOpen_) onOpen_(path);
        });
    }
}

void TRecentFiles::Save() {
    const int count = Count();
    int written = 0;
    // With Count() at 8 and three files, Key0 to Key2 are written and Key3 to Key7 are removed.
    // Files beyond Count() are not written.
    for (; written < files_.size() && written < count; ++written)
        WriteSettingString(group_, ValueName(written), files_[written]);
    for (int i = written; i < count; ++i) RemoveSetting(group_, ValueName(i));
}

void TRecentFiles::Touch(const QString &path, bool remove) {
    // Removing every copy first keeps the list free of duplicates. The reload after Save trims the
    // list back to Count() entries.
    files_.removeAll(path);
    if (!remove) files_.prepend(path);
    Save();
    Load();
}

}  // namespace norvane
