// Chunked output to the host and bounded reading of stored bytes for the codec libraries.
#include "common/codec_io.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace norvane {
namespace {

// Negative values become 0 and anything above INT32_MAX becomes INT32_MAX, so the callback's
// 32-bit progress fields never wrap.
int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

}  // namespace

// A piece size of 0 is taken as 1, so any write that leaves a byte buffered is handed over at
// once.
ChunkSink::ChunkSink(ChunkCallback callback, int64_t inputTotal, size_t pieceSize)
    : callback_(callback), total_(inputTotal), pieceSize_(pieceSize ? pieceSize : 1) {}

bool ChunkSink::write(const void* data, size_t size) {
    if (stopped_) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    // The callback is only reached once the buffer holds a full piece; smaller remainders wait for
    // an explicit flush().
    if (buffer_.size() >= pieceSize_) return flush();
    return true;
}

bool ChunkSink::flush() {
    if (stopped_) return false;
    // With no callback the sink marks itself stopped, so this and every later write and flush
    // report failure.
    if (!callback_) {
        stopped_ = true;
        return false;
    }
    // A chunk's length field is 32-bit: hand very large buffers over in several calls.
    size_t offset = 0;
    // The do-while hands over one chunk even when the buffer is empty: length 0 and a null
    // pointer, carrying progress only. A 3 GiB buffer goes out as 2147483647 bytes and then
    // 1073741825.
    do {
        const size_t n = std::min<size_t>(buffer_.size() - offset, INT32_MAX);
        DLL_CALLBACK_STRUCT chunk{};
        chunk.total = clampToInt32(total_);
        chunk.done = clampToInt32(done_);
        chunk.length = static_cast<int32_t>(n);
        chunk.chunk = n ? buffer_.data() + offset : nullptr;
        if (callback_(0, &chunk) == 0) stopped_ = true;
        offset += n;
    } while (!stopped_ && offset < buffer_.size());
    // The buffer is emptied even when the host stopped partway, so bytes not yet handed over are
    // dropped.
    buffer_.clear();
    return !stopped_;
}

StoredInput::StoredInput(const DECOMPRESS_PARA_STRUCT* para) {
    // A null para or a negative packedSize leaves ok_ false, so every read returns 0.
    if (!para || para->packedSize < 0) return;
    size_ = para->packedSize;
    if (para->sourceKind == 0) {
        memory_ = para->data;
        // An empty memory source may have a null pointer.
        ok_ = memory_ != nullptr || size_ == 0;
    } else if (para->sourceFile) {
        file_ = std::fopen(para->sourceFile, "rb");
        ok_ = file_ != nullptr;
    }
}

StoredInput::~StoredInput() {
    if (file_) std::fclose(file_);
}

size_t StoredInput::read(void* dst, size_t n) {
    if (!ok_ || failed_) return 0;
    // Reads are cut at the stored size: with size 100 and position 90, a request for 64 bytes
    // reads 10.
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - position_));
    if (n == 0) return 0;
    size_t got = n;
    if (memory_) {
        std::copy_n(memory_ + position_, n, static_cast<uint8_t*>(dst));
    } else {
        got = std::fread(dst, 1, n, file_);
        if (got < n) failed_ = true;  // the work file is shorter than its stated size
    }
    // Only the bytes actually read advance the position, so after a short file read it shows how
    // far the file went.
    position_ += static_cast<int64_t>(got);
    return got;
}

bool StoredInput::readRest(std::vector<uint8_t>* out) {
    out->resize(static_cast<size_t>(size_ - position_));
    // True only when every remaining byte arrived.
    return read(out->data(), out->size()) == out->size() && !failed_;
}

bool readWholeFile(const char* path, std::vector<uint8_t>* out, uint64_t maxSize) {
    if (!path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st {};
    // Only a regular file no larger than maxSize is read, and a short fread fails the whole call.
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<uint64_t>(st.st_size) <= maxSize;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace norvane
