// Bounded positional reads from the file under examination. The detection reads only small
// pieces at chosen places, never the whole file, and a read error must stop the procedure with
// the type found so far: readAt raises DetectReadError, which DetectArchiveType catches.
#pragma once

#include "common/byte_order.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane::detect {

struct DetectReadError {};

class FileReader {
public:
    // Opens path for reading. Only regular files are accepted: a folder, a device or a pipe is
    // not a file the procedure can examine (and a pipe would block the caller).
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool ok() const { return fd_ >= 0; }
    int64_t size() const { return size_; }

    // Reads up to n bytes at offset into out (resized to what was read: fewer at the end of the
    // file, none at or past it). Throws DetectReadError when the system reports an error.
    void readAt(int64_t offset, size_t n, std::vector<uint8_t>& out);
    std::vector<uint8_t> readAt(int64_t offset, size_t n);

private:
    int fd_ = -1;
    int64_t size_ = 0;
};


}  // namespace norvane::detect
