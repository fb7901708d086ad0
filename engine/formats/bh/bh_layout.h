// The BlakHole archive layout: a plain run of entries, each a 37-byte local header, the stored
// name ('\'-separated), an extra field and the entry's data, with no directory and no end record.
// One header codec and one walk serve the reader, the listing and the writer's updates.
//
// The walk is strict about the end: the archive ends exactly where the file ends. A header that
// cannot be read there (a short tail, a wrong signature) or data that run past the end of the file
// are damage, reported as such, so that nothing after them is lost silently and an update never
// rewrites an archive it could not account for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace norvane::engine::bh {

constexpr size_t kHeaderSize = 37;
constexpr uint8_t kSignature[4] = {'B', 'H', 0x05, 0x07};
constexpr uint8_t kVersionMadeBy = 6;
constexpr uint8_t kVersionNeeded = 3;

// The 12-byte header of the traditional ZIP cipher that precedes encrypted data.
constexpr uint32_t kEncryptionHeaderSize = 12;

enum Flag : uint8_t {
    kFlagEncrypted = 0x01,
    // The deflate setting, as in ZIP's general-purpose flag.
    kFlagDeflateMaximum = 0x02,
    kFlagDeflateFast = 0x04,
};

enum Method : uint8_t {
    kMethodStored = 0,
    kMethodLzh8K = 1,   // the -lh5- parameters: 8 KiB window, 4 position bits
    kMethodDeflate2 = 2,
    kMethodLzh32K = 3,  // the -lh6- parameters: 32 KiB window, 5 position bits
    kMethodDeflate = 8,
};

constexpr uint16_t kAttrFolder = 0x10;

struct Header {
    uint8_t versionMadeBy = kVersionMadeBy;
    uint8_t versionNeeded = kVersionNeeded;
    uint8_t flags = 0;
    uint8_t method = kMethodStored;
    uint32_t dosDateTime = 0;
    uint32_t packedSize = 0;  // stored bytes, the encryption header included
    uint32_t unpackedSize = 0;
    uint32_t crc = 0;
    uint16_t attributes = 0;
    uint32_t reserved = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    bool encrypted() const { return flags & kFlagEncrypted; }
};

// False when the bytes do not start with the signature.
bool parseHeader(const uint8_t bytes[kHeaderSize], Header* out);
// The 37 bytes of h, with the fixed length and the header length (37 + name + extra) filled in.
void serializeHeader(const Header& h, uint8_t out[kHeaderSize]);

// One entry as it lies in the file.
struct StoredEntry {
    Header header;
    std::string name;      // raw bytes as stored
    int64_t offset = 0;    // of the header
    int64_t dataOffset = 0;

    int64_t end() const { return dataOffset + header.packedSize; }
    // Everything an update copies: header, name, extra field and data.
    uint64_t storedSize() const { return static_cast<uint64_t>(end() - offset); }
};

// Reads up to n bytes at an offset; returns the count (short at the end), -1 on error.
using PositionalRead = std::function<int64_t(int64_t offset, void* buffer, size_t n)>;

class EntryWalk {
public:
    EntryWalk(PositionalRead read, int64_t fileSize, int64_t start)
        : read_(std::move(read)), fileSize_(fileSize), pos_(start) {}

    enum class Step { Entry, End, Damaged };
    // The next entry, the clean end of the archive, or damage (*code: an engine error number,
    // *detail: what was found where).
    Step next(StoredEntry* out, int* code, std::string* detail);
    // Where the next header is expected.
    int64_t position() const { return pos_; }

private:
    PositionalRead read_;
    int64_t fileSize_;
    int64_t pos_;
    bool stopped_ = false;
};

}  // namespace norvane::engine::bh
