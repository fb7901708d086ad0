// The file a CompressFile call names, read from the front: its size once, then exact reads. Only
// regular files count; a FIFO or device could block or never end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::codec {

class SourceReader {
public:
    explicit SourceReader(const char* path);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    bool ok() const { return ok_; }
    uint64_t size() const { return size_; }
    // Exactly n bytes, or false at an error or a short file.
    bool read(uint8_t* buffer, size_t n);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool ok_ = false;
};

}  // namespace norvane::codec
