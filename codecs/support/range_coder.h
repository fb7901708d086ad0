// The range coder under the text model: a 32-bit range with a 64-bit low and carry propagation
// through a pending 0xFF run, so the encoder needs no end-of-stream symbol and the decoder reads
// exactly the bytes the encoder wrote (5 at the start, one per renormalisation). Binary decisions
// take a 16-bit probability, symbols a cumulative frequency under a total below 2^16.
// (The decoder checks only that it did not run out of bytes; the stream's owner checks the rest.)
#pragma once

#include "codecs/support/byte_feed.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::codec {

inline constexpr uint32_t kRangeTop = 1u << 24;
inline constexpr int kProbBits = 16;

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<uint8_t>* out) : out_(out) {}

    // bit is 1 with probability p1 / 65536 (p1 in 1..65535).
    void encodeBit(uint32_t p1, int bit) {
        const uint32_t bound = (range_ >> kProbBits) * p1;
        if (bit) {
            range_ = bound;
        } else {
            low_ += bound;
            range_ -= bound;
        }
        normalize();
    }

    void encode(uint32_t cum, uint32_t freq, uint32_t total) {
        const uint32_t r = range_ / total;
        low_ += uint64_t(r) * cum;
        range_ = r * freq;
        normalize();
    }

    void finish() {
        for (int i = 0; i < 5; ++i) shiftLow();
    }

private:
    void normalize() {
        while (range_ < kRangeTop) {
            range_ <<= 8;
            shiftLow();
        }
    }
    void shiftLow() {
        if (uint32_t(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = uint8_t(low_ >> 32);
            uint8_t pending = cache_;
            do {
                out_->push_back(uint8_t(pending + carry));
                pending = 0xFF;
            } while (--pendingCount_ != 0);
            cache_ = uint8_t(low_ >> 24);
        }
        ++pendingCount_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    std::vector<uint8_t>* out_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t pendingCount_ = 1;
};

// Decodes what RangeEncoder wrote, pulling exactly as many bytes from the feed as it wrote.
class RangeDecoder {
public:
    explicit RangeDecoder(ByteFeed& in) : in_(in) {
        if (in_.next() != 0) bad_ = true;  // the encoder's first byte is always 0
        for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | in_.next();
    }

    int decodeBit(uint32_t p1) {
        const uint32_t bound = (range_ >> kProbBits) * p1;
        int bit;
        if (code_ < bound) {
            range_ = bound;
            bit = 1;
        } else {
            code_ -= bound;
            range_ -= bound;
            bit = 0;
        }
        normalize();
        return bit;
    }

    // The cumulative count the next symbol falls on; total or more means the data is damaged.
    uint32_t decodeCount(uint32_t total) {
        step_ = range_ / total;
        const uint32_t v = code_ / step_;
        return v < total ? v : total;
    }
    // Completes a decodeCount once the symbol's interval is known.
    void consume(uint32_t cum, uint32_t freq) {
        code_ -= step_ * cum;
        range_ = step_ * freq;
        normalize();
    }

    bool damaged() const { return bad_ || in_.overrun(); }

private:
    void normalize() {
        while (range_ < kRangeTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | in_.next();
        }
    }

    ByteFeed& in_;
    uint32_t code_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t step_ = 1;
    bool bad_ = false;
};

}  // namespace norvane::codec
