// ACE reads its compressed data as little-endian 32-bit words, each taken from its most
// significant bit down. Reversing every group of four bytes turns that into the plain
// most-significant-first byte order of the shared BitInput.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/byte_stream.h"

namespace norvane::engine::ace {

class WordSwapSource : public ByteSource {
public:
    explicit WordSwapSource(ByteSource& in) : in_(in), buf_(kSize) {}
    // A short last group is padded with zero bytes before it is reversed.
    int64_t read(uint8_t* out, size_t n) override;

private:
    static constexpr size_t kSize = 64 * 1024;
    bool fill();

    ByteSource& in_;
    std::vector<uint8_t> buf_;
    size_t at_ = 0, ready_ = 0, raw_ = 0;  // served, swapped, read from in_
    bool ended_ = false, failed_ = false;
};

}  // namespace norvane::engine::ace
