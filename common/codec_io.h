// The two ends every codec library shares with VqzLib: output handed to the host's chunk callback
// in pieces with progress figures, and stored bytes read back from memory or from a work file.
// Kept here so that each codec library holds only its own coding.
#pragma once

#include "norvane/codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace norvane {

// Collects output and passes it on in pieces of at least pieceSize bytes. Once the host answers 0
// (stop), every later call fails and nothing more is handed over.
class ChunkSink {
public:
    ChunkSink(ChunkCallback callback, int64_t inputTotal, size_t pieceSize = 256 * 1024);
    ChunkSink(const ChunkSink&) = delete;
    ChunkSink& operator=(const ChunkSink&) = delete;

    bool write(const void* data, size_t size);
    void setDone(int64_t inputDone) { done_ = inputDone; }
    // Hands over whatever is buffered, even nothing (a progress-only chunk).
    bool flush();
    bool stopped() const { return stopped_; }

private:
    ChunkCallback callback_;
    int64_t total_;
    int64_t done_ = 0;
    size_t pieceSize_;
    std::vector<uint8_t> buffer_;
    bool stopped_ = false;
};

// The stored bytes of one entry, as DeCompressFile receives them: in memory (sourceKind 0) or in
// a file holding exactly them. Reads never go past packedSize.
class StoredInput {
public:
    explicit StoredInput(const DECOMPRESS_PARA_STRUCT* para);
    ~StoredInput();
    StoredInput(const StoredInput&) = delete;
    StoredInput& operator=(const StoredInput&) = delete;

    bool ok() const { return ok_; }
    int64_t size() const { return size_; }
    int64_t position() const { return position_; }
    // Up to n bytes; fewer only at the end or on a read error (then failed() is true).
    size_t read(void* dst, size_t n);
    // Everything from the current position on; false on a read error.
    bool readRest(std::vector<uint8_t>* out);
    bool failed() const { return failed_; }

private:
    const uint8_t* memory_ = nullptr;
    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool ok_ = false;
    bool failed_ = false;
};

// Reads a whole (source) file into memory; false when it cannot be read or exceeds maxSize.
bool readWholeFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize);

}  // namespace norvane
