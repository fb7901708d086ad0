// Where a codec's output for one item collects before it goes into the archive: memory for files
// up to 10 MiB, an unnamed temporary file in the system temporary folder (it never outlives the
// item, even when the process is killed) for larger ones, so memory use stays bounded.
#pragma once

#include "vqzlib/io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::vqz {

inline constexpr int64_t kMemoryOutputLimit = 10485760;

class OutputBuffer {
public:
    // A file of sourceSize bytes: memory when it is at most 10 MiB, a temporary file otherwise.
    explicit OutputBuffer(int64_t sourceSize) : inFile_(sourceSize > kMemoryOutputLimit) {}

    bool usesTemporaryFile() const { return inFile_; }
    uint64_t size() const { return size_; }

    // False when the temporary file cannot be created or written.
    bool append(const void* data, size_t n);
    void clear();

    // Hands the content to sink in pieces of at most pieceSize bytes; stops when sink says false.
    bool forEachPiece(size_t pieceSize, const std::function<bool(const uint8_t*, size_t)>& sink) const;

private:
    bool inFile_;
    std::vector<uint8_t> memory_;
    FileHandle file_;
    uint64_t size_ = 0;
};

}  // namespace norvane::vqz
