// Walking a Vqz archive from its main header to its end block: the entries, where each one lies
// and how long it is, so that listing, extracting, deleting and updating can find or copy them.
// There is no central directory: a damaged header makes the whole walk fail, and so does a walk
// that does not end with the end block as the file's last bytes.
#pragma once

#include "vqzlib/container.h"
#include "vqzlib/io.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane::vqz {

struct WalkEntry {
    std::string name;  // stored bytes, '\' separators, at most kMaxNameBytes
    char kind = 'f';   // 'f' file, 'd' folder
    uint32_t headerOffset = 0;
    uint32_t entryLength = 0;    // header, name, comment block and data
    uint32_t commentLength = 0;  // 12 + text length when the entry has a comment block
    FileHeaderFields file;       // files only
    uint32_t attributes = 0;

    bool isFile() const { return kind == 'f'; }
    uint64_t dataOffset() const { return uint64_t{headerOffset} + kFileHeaderSize + name.size() + commentLength; }
};

struct ArchiveIndex {
    std::array<uint8_t, kMainHeaderSize> mainHeader{};
    bool hasComment = false;
    std::string comment;          // the text as stored (may hold NULs)
    uint64_t entriesStart = 0;    // offset after the main header and the archive comment
    uint64_t walkEnd = 0;         // offset of the block that ended the walk (the end block)
    uint64_t fileSize = 0;
    std::vector<WalkEntry> entries;
};

enum class WalkStatus {
    Ok,
    Missing,  // no file at the path
    Damaged,  // not a Vqz archive, a header check failed, a read passed the end or failed, or the
              // walk stopped at something other than an end block that ends the file
};

class BlockReader;
// Reads the block at the reader's position: true when it is a sound end block and the file ends
// right after it.
bool endsWithEndBlock(BlockReader& in);

WalkStatus walkArchive(int fd, ArchiveIndex* index);
// Opens path for reading and walks it; on Ok the open handle is left in *file for copying.
WalkStatus openAndWalk(const std::string& path, FileHandle* file, ArchiveIndex* index);

}  // namespace norvane::vqz
