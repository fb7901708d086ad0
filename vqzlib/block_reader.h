// Sequential reading of an archive through a small read-ahead buffer. A read or skip that would
// pass the end of the file fails instead of being cut short, so no length taken from a damaged
// header ever moves the position outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::vqz {

class BlockReader {
public:
    BlockReader(int fd, uint64_t fileSize);

    uint64_t position() const { return position_; }
    uint64_t fileSize() const { return fileSize_; }

    // Reads exactly n bytes and advances; false when the file ends first or on an error.
    bool read(void* out, size_t n);
    // The byte at position() + offset, without advancing.
    bool peek(size_t offset, uint8_t* out);
    // Advances n bytes; false when that passes the end of the file.
    bool skip(uint64_t n);

private:
    bool fill(uint64_t at);

    int fd_;
    uint64_t fileSize_;
    uint64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
};

}  // namespace norvane::vqz
