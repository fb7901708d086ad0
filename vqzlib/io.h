// Descriptor I/O for the archive operations: positioned exact reads, full writes, an owning
// handle. Every read is checked against what the file really holds, so sizes taken from a damaged
// archive never make us read, seek or allocate past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvane::vqz {

// Owns one file descriptor and closes it.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_;
};

// Opens an existing file for reading (a folder or a missing file gives an invalid handle).
FileHandle openForReading(const std::string& path);

// Reads exactly n bytes at offset; false on an error or when the file ends first.
bool readAt(int fd, uint64_t offset, void* buffer, size_t n);
// Writes all n bytes at the current position; false on an error (disk full included).
bool writeAll(int fd, const void* buffer, size_t n);
// Size of the open file; false on an error.
bool fileSizeOf(int fd, uint64_t* size);

bool pathExists(const std::string& path);
bool isRegularFile(const std::string& path);  // follows links
bool isFolder(const std::string& path);       // follows links

}  // namespace norvane::vqz
