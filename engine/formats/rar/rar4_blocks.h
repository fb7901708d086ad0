// The block walk of RAR 1.5-4.x archives: marker, main header, file headers and the blocks between
// them, across the volumes of a set. Produces the list of files with where their packed data lies;
// a damaged or truncated archive ends the walk with an error after the files read so far.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/reader.h"
#include "engine/io/file_source.h"

namespace norvane::engine::rar {

// Main header flags.
inline constexpr uint16_t kMainVolume = 0x0001, kMainComment = 0x0002, kMainLocked = 0x0004,
                          kMainSolid = 0x0008, kMainNewNaming = 0x0010, kMainRecovery = 0x0040,
                          kMainEncryptedHeaders = 0x0080, kMainFirstVolume = 0x0100;

// File header flags.
inline constexpr uint16_t kFileSplitBefore = 0x0001, kFileSplitAfter = 0x0002, kFileEncrypted = 0x0004,
                          kFileComment = 0x0008, kFileSolid = 0x0010, kFileDictionaryMask = 0x00E0,
                          kFileLarge = 0x0100, kFileUnicode = 0x0200, kFileSalt = 0x0400,
                          kFileExtTime = 0x1000, kLongBlock = 0x8000;

inline constexpr uint8_t kMethodStored = 0x30;

// One stretch of an entry's packed data (one per volume it spans).
struct DataPart {
    int64_t offset = 0;
    uint64_t size = 0;
};

struct FileRecord {
    int64_t headerOffset = 0;
    uint16_t flags = 0;         // of the first part's header
    uint64_t packedSize = 0;    // all parts together
    uint64_t unpackedSize = 0;
    uint8_t host = 0;           // 0 DOS, 1 OS/2, 2 Windows, 3 Unix, 4 Mac OS, 5 BeOS
    uint32_t crc = 0;           // of the last part's header: the whole file's CRC-32
    uint32_t dosTime = 0;
    bool extraSecond = false;   // the extended time adds one second to the DOS time
    uint8_t unpackVersion = 0;
    uint8_t method = 0;
    uint32_t attributes = 0;
    std::string name;           // UTF-8, '/' between folders
    std::string storedName;     // the name's bytes when they are in an unstated code page
    bool hasSalt = false;
    std::array<uint8_t, 8> salt{};
    std::vector<DataPart> parts;
    bool complete = true;       // false when a later part is missing

    bool encrypted() const { return flags & kFileEncrypted; }
    bool solid() const { return flags & kFileSolid; }
    bool isDirectory() const;
    bool isSymlink() const;
};

struct ArchiveWalk {
    uint16_t mainFlags = 0;
    std::vector<FileRecord> files;
    ReadError error;            // why the walk stopped early (code 0: it reached the end)
    bool goesOn = false;        // the last volume walked says another follows
};

// Walks the archive that starts at startOffset of file (the parts of a volume set joined, see
// FileSource::openParts). Volumes after the first are walked only when the main header says the
// archive is a volume and each end block says another follows.
ArchiveWalk WalkArchive(const FileSource& file, int64_t startOffset);

// The name of a file header: the stored bytes, or with the Unicode flag the encoded wide form
// that follows a NUL; decoded to UTF-8 (from `encoding`, GBK when empty, when the bytes are not
// UTF-8: then *codePageBytes, when given, receives them).
std::string DecodeFileName(const uint8_t* stored, size_t size, bool unicode, const std::string& encoding = {},
                           std::string* codePageBytes = nullptr);

}  // namespace norvane::engine::rar
