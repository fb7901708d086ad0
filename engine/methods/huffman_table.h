// A canonical Huffman decoder: tables are built from code lengths (up to 16 bits), codes assigned
// in order of length, then symbol. Every symbol consumes at least one bit, so no damaged table can
// stall a decoder. It reads from any bit source that shows the next 16 bits with the code's first
// bit as bit 15 (peek16) and consumes them (skip): BitInput directly, other layouts through a view.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/methods/bit_input.h"

namespace norvane::engine {

class HuffmanTable {
public:
    static constexpr unsigned kMaxBits = 16;

    // lengths[i] is the code length of symbol i (0: unused; above kMaxBits: treated as unused).
    // Returns false when the lengths promise more codes than the bits can hold (an
    // oversubscribed set); the table is still usable, and decodes the excess as symbol 0.
    bool build(const uint8_t* lengths, size_t count);
    // The lengths fill the code space exactly (no bit pattern is left without a code, none has two).
    bool complete() const { return complete_; }

    template <typename Bits>
    unsigned decode(Bits& in) const {
        const uint32_t field = in.peek16();
        const uint32_t q = field >> (16 - kQuickBits);
        if (quickLength_[q]) {
            in.skip(quickLength_[q]);
            return quickSymbol_[q];
        }
        unsigned len = kQuickBits + 1;
        while (len < slowLimit_ && field >= limit_[len]) ++len;
        in.skip(len);
        uint32_t n = first_[len] + ((field - limit_[len - 1]) >> (16 - len));
        if (n >= symbols_.size()) n = 0;
        return symbols_[n];
    }

private:
    // For each length, the left-aligned 16-bit limit below which codes of at most that length lie,
    // and the index of its first symbol in symbols_.
    uint32_t limit_[kMaxBits + 1] = {};
    uint32_t first_[kMaxBits + 1] = {};
    bool complete_ = false;
    std::vector<uint16_t> symbols_;
    // A pattern no code covers consumes this many bits: 15, or 16 when a code is that long.
    unsigned slowLimit_ = 15;
    // Symbols of codes up to kQuickBits long, looked up directly.
    static constexpr unsigned kQuickBits = 10;
    std::vector<uint8_t> quickLength_;
    std::vector<uint16_t> quickSymbol_;
};

}  // namespace norvane::engine
