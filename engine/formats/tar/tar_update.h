// Reading an existing tar archive for an update: one unit per entry, from its first extension
// header (pax 'x', GNU long name 'L' / long link 'K') through its padded data, so that a kept
// entry is copied as the 512-byte blocks it was written as. Global pax headers ('g') are units of
// their own that no pattern names. Any header whose checksum fails stops the update.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/writing/write_failure.h"

namespace norvane::engine::tar {

constexpr size_t kBlock = 512;

struct StoredUnit {
    uint64_t offset = 0;  // first block of the unit
    uint64_t size = 0;    // whole blocks
    std::string name;     // as stored (pax path, GNU long name, or prefix/name)
    char typeflag = '0';
    bool global = false;  // a pax global header
    time_t mtime = 0;
    uint64_t dataSize = 0;
    uint32_t mode = 0;
};

// False with *failure set for a damaged or truncated archive. An archive without end blocks is
// accepted as ending where its last entry ends.
bool readStoredTar(int fd, uint64_t fileSize, std::vector<StoredUnit>* units, WriteFailure* failure);

// Parses a numeric header field: octal digits (space or NUL terminated) or GNU base-256.
bool parseNumericField(const char* field, size_t length, uint64_t* value);

// A 512-byte block of zeros (the end of the archive), and a header whose checksum (the byte sum
// with the checksum field as blanks, unsigned or, as some old writers made it, signed) matches.
bool isZeroBlock(const char* block);
bool checksumMatches(const char* header);

}  // namespace norvane::engine::tar
