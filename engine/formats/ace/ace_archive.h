// The header walk of an ACE archive or volume set: the main header (with its comment), then one
// file header per entry with its data behind it. A file split over volumes continues in the next
// volume's first header; its last part carries the checksum of the whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/reader.h"
#include "engine/io/file_source.h"

namespace norvane::engine::ace {

struct DataPart {
    int64_t offset;
    uint64_t size;
};

struct AceFile {
    std::string name;  // as stored ('\' separates folders)
    uint16_t flags = 0;
    uint64_t packedSize = 0, size = 0;
    uint32_t dosTime = 0, attributes = 0;
    uint32_t crc = 0;  // ACE's CRC-32: the standard one without its final inversion
    uint8_t method = 0, quality = 0;
    uint16_t parameters = 0;
    int64_t headerOffset = 0;
    std::vector<DataPart> parts;
    bool complete = true;  // every part is there

    bool encrypted() const { return flags & (1u << 14); }
    bool isDirectory() const { return attributes & 0x10; }
};

struct AceWalk {
    uint16_t mainFlags = 0;
    uint8_t host = 0, versionNeeded = 0;
    std::string comment;
    std::vector<AceFile> files;
    ReadError error;
    bool goesOn = false;  // the last entry goes on in a volume after the parts walked

    bool solid() const { return mainFlags & (1u << 15); }
};

// Walks the archive that starts at start in file (the parts of a volume set joined).
AceWalk WalkAceArchive(const FileSource& file, int64_t start);

}  // namespace norvane::engine::ace
