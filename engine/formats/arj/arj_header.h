// ARJ headers: the archive's main header and each file's local header share one layout, a
// basic header (fixed fields, extra data, name and comment, checked by a CRC-32) followed by a
// chain of extended headers that this reader skips.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/file_source.h"

namespace norvane::engine::arj {

enum Flags : uint8_t {
    kFlagGarbled = 0x01,   // file: data XORed with the password
    kFlagVolume = 0x04,    // main: the set continues; file: the file goes on in the next volume
    kFlagExtFile = 0x08,   // file: this part starts inside the file (extendedPosition)
};

enum FileType : uint8_t {
    kTypeBinary = 0,
    kTypeText = 1,
    kTypeMain = 2,
    kTypeDirectory = 3,
    kTypeVolumeLabel = 4,
    kTypeChapterLabel = 5,
};

enum HostOs : uint8_t { kHostMsDos = 0, kHostUnix = 2, kHostWin95 = 10, kHostWin32 = 11 };

struct ArjHeader {
    int64_t offset = 0;      // of the header id
    int64_t dataOffset = 0;  // of the packed data (after the extended headers)
    uint8_t version = 0, minVersion = 0, host = 0, flags = 0, method = 0, fileType = 0;
    uint8_t passwordModifier = 0;    // the reserved byte; garbling adds it to each password byte
    uint8_t encryptionVersion = 0;   // main header: 0 and 1 the old XOR garbling, 2 and up newer
    uint32_t dosTime = 0;            // DOS date and time; Unix seconds when host is kHostUnix
    uint32_t packedSize = 0, originalSize = 0, crc = 0;
    uint16_t accessMode = 0;
    uint32_t extendedPosition = 0;   // file: where this part starts in the whole file
    std::string name, comment;
};

enum class HeaderStatus { Header, End, Damaged, Truncated };

HeaderStatus ReadArjHeader(const FileSource& file, int64_t offset, ArjHeader* out);

// The first offset at or after `from` (within `limit` bytes) where a main header with a good CRC
// starts; -1 when none does. For self-extracting archives.
int64_t FindArjMainHeader(const FileSource& file, int64_t from, int64_t limit);

}  // namespace norvane::engine::arj
