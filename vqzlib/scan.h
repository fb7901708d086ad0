// Expanding the items of an add (files, folders, folder-plus-mask paths) into the entries to store,
// each with its stored name. Path modes: 1 the bare name, 2 relative to the item's folder, 3 the
// full path without its root ("/home/ann/docs/a.txt" is stored as home\ann\docs\a.txt).
#pragma once

#include "norvane/vqz.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::vqz {

struct ScanEntry {
    int64_t size = 0;  // 0 for a folder
    uint32_t attributes = 0;
    uint32_t dateTime = 0;   // DOS date and time of the last write, local time
    std::string fullPath;    // on disk, '/' separators
    std::string storedName;  // '\' separators
    char kind = 'f';         // 'f' file, 'd' folder
};

struct ScanList {
    std::vector<ScanEntry> entries;  // in scan order
    int64_t totalBytes = 0;          // sum of the file sizes
};

// Raises evScan for every item found; a file or folder whose path or stored name is longer than
// 271 bytes, or a file of 2 GiB or more, is left out with evAddFailed. Stops after an item when
// the goOn state is 0.
ScanList scanItems(const FileList* items, int32_t pathMode, bool noRecurse);

// An item as an absolute path, "." and ".." resolved by name, without a trailing '/'.
std::string normalizeItemPath(const std::string& item);
// How many leading bytes of path are cut off to form stored names; -1: keep the last component.
int storedPathOffset(const std::string& path, int32_t pathMode);
std::string storedNameFor(const std::string& fullPath, int offset);
// A folder search mask: '*' and '?', ASCII letters without case; "*.*" matches every name.
bool maskMatches(std::string_view mask, std::string_view name);

}  // namespace norvane::vqz
