// Reading an archive file by offset. Readers take the file as a whole (self-extracting archives
// start at an offset inside it), so every read is positional and nothing depends on a cursor.
// A volume set (split ZIP, RAR volumes) opens as one file: its parts one after the other.
#pragma once

#include "common/byte_order.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane::engine {

class FileSource {
public:
    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open(const std::string& path);
    // A file already open (a writer reading the archive it replaces); the descriptor is
    // duplicated, the caller keeps its own.
    bool openDescriptor(int fd);
    // The parts of a volume set, in order; offsets run on from one part into the next.
    bool openParts(const std::vector<std::string>& paths);
    bool isOpen() const { return !parts_.empty(); }
    int64_t size() const { return size_; }
    // The first part's descriptor.
    int fd() const { return parts_.empty() ? -1 : parts_[0].fd; }
    int partCount() const { return static_cast<int>(parts_.size()); }
    // Where part n starts in the joined file (0 for a part that does not exist).
    int64_t partStart(int n) const { return n >= 0 && n < partCount() ? parts_[n].start : 0; }
    // Reads up to n bytes at offset; returns the count read (short at the end), -1 on error.
    int64_t readAt(int64_t offset, void* buf, size_t n) const;
    // True only when exactly n bytes were read.
    bool readExact(int64_t offset, void* buf, size_t n) const {
        return readAt(offset, buf, n) == static_cast<int64_t>(n);
    }

private:
    struct Part {
        int fd;
        int64_t start, size;
    };
    void close();
    std::vector<Part> parts_;
    int64_t size_ = 0;
};


}  // namespace norvane::engine
