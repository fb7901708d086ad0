// The open archive in memory: every file entry as a record (AllItems, in listing order), the
// records the file list shows at present (ViewItems, borrowed, plus the folder rows it owns), and
// the folder paths the tree is built from. Both kinds of listing fill it through the two Add
// functions below; the tree and the list only read it.
#pragma once

#include "core/folder_paths.h"
#include "core/shell_item.h"

#include <QByteArray>
#include <QHash>
#include <deque>
#include <memory>
#include <vector>

namespace norvane::session {
struct ArchiveEntry;
}

class ItemStore {
public:
    std::deque<TShellItem> AllItems;      // owns the records; addresses stay put while it grows
    std::vector<TShellItem*> ViewItems;   // what the list shows
    FolderPathSet FolderPaths;

    // Releases every record and folder row and empties the folder paths.
    void clear();
    // Drops the shown rows (the records stay in AllItems; folder rows are released).
    void clearView();
    // A folder row for the list, owned by the store until the next clearView.
    TShellItem* addFolderRow(TShellItem row);

    // One entry of an engine listing: a directory entry only records its folder.
    void AddEngineEntry(const norvane::session::ArchiveEntry& entry);
    // One entry of an own-format listing. A name that is not UTF-8 (GBK) keeps its stored bytes
    // for the selection.
    void AddOwnEntry(const norvane::session::ArchiveEntry& entry);

    // The bytes an own-format archive stores for a path the window shows ("a\b.txt", a folder
    // "a\", a pattern "a\*.*"): the stored bytes of its folders and name where they are not
    // UTF-8, UTF-8 elsewhere.
    QByteArray StoredBytes(const QString& shownPath) const;

private:
    TShellItem& appendRecord();
    void rememberStoredBytes(const std::string& stored, const QString& shown);
    std::vector<std::unique_ptr<TShellItem>> folderRows_;
    QHash<QString, QByteArray> storedBytes_;  // shown path -> stored bytes, for names not in UTF-8
};

// "%08X" of a CRC.
QString CrcText(uint32_t crc);
