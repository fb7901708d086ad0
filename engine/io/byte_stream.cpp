// The file-range and memory sources.
#include "engine/io/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine {

int64_t RangeSource::read(uint8_t* buf, size_t n) {
    if (left_ == 0 || n == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, left_));
    const int64_t got = file_.readAt(pos_, buf, want);
    if (got <= 0) return -1;  // the entry claims bytes the file does not have
    pos_ += got;
    left_ -= static_cast<uint64_t>(got);
    return got;
}

int64_t MemorySource::read(uint8_t* buf, size_t n) {
    n = std::min(n, left_);
    if (n) std::memcpy(buf, data_, n);
    data_ += n;
    left_ -= n;
    return static_cast<int64_t>(n);
}

}  // namespace norvane::engine
