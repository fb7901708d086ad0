// The open archive in memory: every file entry as a record (AllItems, in listing order), the
// records the file list shows at present (ViewItems, borrowed, plus the folder rows it owns), and
// the folder paths the tree is built from. Both kinds of listing fill it through the two Add
// functions below; the tree and the list only read it.
#pragma once

#include "core/folder_paths.h"
#include "core/shell_item.h"

#include <deque>
#include <memory>
#include <vector>

struct ArcFileItem;

// One entry as the engine's lister presents it (names already UTF-8).
struct EngineEntryFacts {
    QString storedName;
    QString attributeText;  // the engine's attribute letters, '_' for absent ones
    double dateTime = 0;    // days since 1899-12-30
    int64_t packedSize = 0;
    int64_t originalSize = 0;
    int ratio = 0;
    uint32_t crc = 0;
    bool encrypted = false;
};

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
    void AddEngineEntry(const EngineEntryFacts& entry);
    // One entry of an own-format listing.
    void AddOwnEntry(const ArcFileItem& entry);

private:
    TShellItem& appendRecord();
    std::vector<std::unique_ptr<TShellItem>> folderRows_;
};

// "%08X" of a CRC.
QString CrcText(uint32_t crc);
