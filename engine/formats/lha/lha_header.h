// One LHA entry header, levels 0 to 3, with its extended headers: names (narrow, UTF-16 and the
// folder part), sizes (64-bit where given), times (DOS, Unix, Windows), DOS attributes, Unix
// mode, link targets and the header's own checksum. Every length is checked against the header
// and the file before it is used.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/file_source.h"

namespace norvane::engine::lha {

struct LhaHeader {
    int64_t offset = 0;       // where the header starts
    int64_t dataOffset = 0;   // where the packed data starts
    uint64_t packedSize = 0;  // packed data only (level 1's extended headers not counted)
    uint64_t originalSize = 0;
    std::string method;       // the five-character tag, e.g. "-lh5-"
    uint8_t level = 0;
    uint8_t osId = 0;         // 'M' MS-DOS, 'U' Unix, 'w' Windows ... 0 when not recorded
    // Stored path bytes with '/' between folders where the format marks them (0xFF, or the folder
    // header); '\' separators of DOS names are left to the caller, who decodes the bytes first.
    std::string path;
    std::string unicodePath;  // from the UTF-16 name headers, as UTF-8; empty when absent
    std::string linkTarget;   // a Unix symbolic link's target, as stored
    std::string comment;
    bool isDirectory = false;
    bool isSymlink = false;
    uint16_t crc = 0;
    bool hasCrc = false;
    bool hasDosAttributes = false;
    uint8_t dosAttributes = 0;
    bool hasUnixMode = false;
    uint16_t unixMode = 0;
    bool hasDosTime = false;
    uint32_t dosTime = 0;       // local DOS date and time
    bool hasUnixTime = false;
    int64_t unixTime = 0;       // seconds since 1970 (UTC)
    bool checksumOk = true;     // the header's checksum or CRC, where it has one, matched
    uint32_t headerLength = 0;  // bytes from offset to dataOffset
};

enum class HeaderStatus {
    Entry,      // *out describes the entry
    End,        // the end-of-archive mark, or the file ends
    Damaged,    // not a header, or one that contradicts itself
    BadChecksum,  // a header whose checksum or CRC does not match (*out as read)
    Truncated,  // the header runs past the end of the file
};

HeaderStatus ReadLhaHeader(const FileSource& file, int64_t offset, LhaHeader* out);

// The entry's name as shown: the UTF-16 name where the archive has one, else the stored bytes
// decoded from the archive's code page (`encoding`; GBK when empty), separators turned into '/'.
std::string LhaDisplayName(const LhaHeader& h, const std::string& encoding);
// The bytes the name is stored as: the UTF-16 name's UTF-8 form where the archive has one.
inline const std::string& LhaStoredName(const LhaHeader& h) { return h.unicodePath.empty() ? h.path : h.unicodePath; }

// The first place at or after `from` (searching at most `limit` bytes) where a header parses
// with a matching checksum; -1 when there is none. For self-extracting archives whose stub text
// contains a method tag.
int64_t FindLhaHeader(const FileSource& file, int64_t from, int64_t limit);

}  // namespace norvane::engine::lha
