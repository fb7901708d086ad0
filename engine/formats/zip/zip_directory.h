// The ZIP archive's directory: the end record (with its zip64 forms), the central directory, and,
// when those are missing or damaged, a walk over the local headers. Offsets here are absolute
// positions in the file: data in front of the archive (a self-extracting stub) is accounted for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/file_source.h"

namespace norvane::engine {

struct ZipEntryInfo {
    std::string rawName;
    std::string unicodeName;  // from the 0x7075 extra field when it matches the raw name
    uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, internalAttr = 0;
    uint32_t dosTime = 0, crc = 0, externalAttr = 0;
    uint64_t packedSize = 0, unpackedSize = 0;
    int64_t localOffset = 0;
    uint32_t diskStart = 0;  // the part of a split set holding the local header
    int64_t unixMtime = 0;  // from the extended-timestamp field; 0 when absent
    // WinZip AES (method 99): strength 1-3, version 1 (AE-1) or 2 (AE-2), the real method.
    uint8_t aesStrength = 0;
    uint16_t aesVersion = 0, aesMethod = 0;

    bool encrypted() const { return flags & 0x0001; }
    bool strongEncryption() const { return flags & 0x0040; }
    bool utf8() const { return flags & 0x0800; }
    uint16_t realMethod() const { return method == 99 ? aesMethod : method; }
};

struct ZipDirectory {
    std::vector<ZipEntryInfo> entries;
    std::string comment;        // raw bytes
    int64_t commentOffset = 0;  // absolute, 0 when there is no end record
    bool endFound = false;
    bool centralFound = false;  // the central directory was read completely
    bool localFound = false;    // entries came from local headers (recovery)
    uint16_t diskNumber = 0;    // non-zero: the last part of a split or spanned set
};

// Reads the end record and the central directory. False when either is missing or damaged;
// *dir then holds what was found (endFound, the comment) for the caller's recovery.
bool ReadCentralDirectory(const FileSource& file, int64_t startOffset, ZipDirectory* dir);

// Recovery: walks the local headers from startOffset on. True when at least one was found.
bool ScanLocalHeaders(const FileSource& file, int64_t startOffset, ZipDirectory* dir);

// Parses the extra fields a reader needs (zip64 sizes, Unicode path, timestamp, AES).
// central: the central form (zip64 may carry the local offset); needZip64 flags which fields
// hold 0xFFFFFFFF and must come from the zip64 field.
void ParseExtraFields(const uint8_t* extra, size_t len, bool central, ZipEntryInfo* e);

// The UTF-8 name of an Info-ZIP Unicode path field (0x7075) among the extra fields, when the field
// belongs to rawName (its CRC-32 matches); else empty.
std::string UnicodePathField(const uint8_t* extra, size_t len, const std::string& rawName);

}  // namespace norvane::engine
