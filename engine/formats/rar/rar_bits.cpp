// Buffered bit input for the RAR 1.5-4.x decoders: refills in chunks from the entry's packed
// bytes and pads the tail with zero bytes so that peeking never reads outside the buffer.
#include "engine/formats/rar/rar_bits.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine::rar {

RarBitReader::RarBitReader(PackedInput& in) : in_(in), buf_(kChunk + kLookahead, 0) {}

void RarBitReader::fill(size_t wanted) {
    size_t byte = std::min(bit_ >> 3, end_);
    if (atEnd_ || end_ - byte >= wanted) return;
    // Keep the unread bytes, move them to the front, and read after them.
    std::memmove(buf_.data(), buf_.data() + byte, end_ - byte);
    end_ -= byte;
    bit_ -= byte * 8;
    while (end_ < kChunk) {
        int64_t got = in_.read(buf_.data() + end_, kChunk - end_);
        if (got <= 0 || static_cast<uint64_t>(got) > kChunk - end_) {
            atEnd_ = true;  // end of data, or a read error: both end the entry here
            break;
        }
        end_ += static_cast<size_t>(got);
    }
    std::memset(buf_.data() + end_, 0, buf_.size() - end_);
}

uint32_t RarBitReader::peek16() {
    size_t byte = bit_ >> 3;
    if (byte + kLookahead > end_) {
        fill(kLookahead);
        byte = bit_ >> 3;
        if (byte >= end_) return 0;  // wholly past the end: only zero bits remain
    }
    uint32_t v = (uint32_t{buf_[byte]} << 16) | (uint32_t{buf_[byte + 1]} << 8) | buf_[byte + 2];
    return (v >> (8 - (bit_ & 7))) & 0xFFFF;
}

uint32_t RarBitReader::read(unsigned n) {
    uint32_t v = peek16() >> (16 - n);
    skip(n);
    return v;
}

bool RarBitReader::overrun() {
    if (bit_ > end_ * 8) fill(kLookahead);
    return bit_ > end_ * 8;
}

bool RarBitReader::hasBytes(size_t n) {
    fill(n);
    size_t byte = bit_ >> 3;
    return byte <= end_ && end_ - byte >= n;
}

}  // namespace norvane::engine::rar
