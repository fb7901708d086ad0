// Writes bits most significant first into a byte buffer that the owner drains, the mirror of
// the engine's BitInput for the LZH encoders.
#pragma once

#include <cstdint>
#include <vector>

namespace norvane::engine::lzh {

class BitOutput {
public:
    // The low `count` bits of value (count up to 24).
    void put(uint32_t value, unsigned count) {
        acc_ = (acc_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> bits_));
        }
        acc_ &= (1u << bits_) - 1;
    }
    // Pads the last byte with zero bits.
    void flushBits() {
        if (bits_) put(0, 8 - bits_);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    uint32_t acc_ = 0;
    unsigned bits_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace norvane::engine::lzh
