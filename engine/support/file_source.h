// Reading an archive file by offset. Readers take the file as a whole (self-extracting archives
// start at an offset inside it), so every read is positional and nothing depends on a cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane::engine {

class FileSource {
public:
    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    int64_t size() const { return size_; }
    int fd() const { return fd_; }
    // Reads up to n bytes at offset; returns the count read (short at the end), -1 on error.
    int64_t readAt(int64_t offset, void* buf, size_t n) const;
    // True only when exactly n bytes were read.
    bool readExact(int64_t offset, void* buf, size_t n) const {
        return readAt(offset, buf, n) == static_cast<int64_t>(n);
    }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// Little-endian field access into a byte buffer.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

}  // namespace norvane::engine
