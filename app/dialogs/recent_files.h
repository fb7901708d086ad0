// The recently opened archives: a list of full paths, most recent first, kept in the settings
// store under "RecentFiles" as "Key0", "Key1", ... and shown at the end of the File menu.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace norvane {

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const QString &path)>;

    // `fileMenu` receives the entries; `subKey` is the store group ("\RecentFiles"); `onOpen`
    // runs with the path of a clicked entry. Loads at once.
    TRecentFiles(QMenu *fileMenu, const QString &subKey, OpenHandler onOpen,
                 QObject *parent = nullptr);
    // Saves the list once more.
    ~TRecentFiles() override;

    // Reads the store and rebuilds the menu entries.
    void Load();
    // Writes the list as "Key0".. and removes the values past it, up to Count().
    void Save();
    // Moves `path` to the front (or only removes it when `remove`), then saves and reloads.
    void Touch(const QString &path, bool remove);
    // How many entries are kept: "Miscellaneous/RecentFileNum" after a first start, else 8.
    int Count() const;

    const QStringList &Files() const { return files_; }

    // The width the menu captions are shortened to, in the menu's font.
    static constexpr int kCaptionWidth = 170;

private:
    void RemoveMenuEntries();

    QMenu *menu_;
    QString group_;
    OpenHandler onOpen_;
    QStringList files_;
};

}  // namespace norvane
