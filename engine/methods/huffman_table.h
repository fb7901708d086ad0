// A canonical Huffman decoder over a BitInput: tables are built from code lengths (up to 16 bits),
// codes assigned in order of length, then symbol. Every symbol consumes at least one bit, so no
// damaged table can stall a decoder.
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
    unsigned decode(BitInput& in) const;

private:
    // For each length, the left-aligned 16-bit limit below which codes of at most that length lie,
    // and the index of its first symbol in symbols_.
    uint32_t limit_[kMaxBits + 1] = {};
    uint32_t first_[kMaxBits + 1] = {};
    std::vector<uint16_t> symbols_;
    // A pattern no code covers consumes this many bits: 15, or 16 when a code is that long.
    unsigned slowLimit_ = 15;
    // Symbols of codes up to kQuickBits long, looked up directly.
    static constexpr unsigned kQuickBits = 10;
    std::vector<uint8_t> quickLength_;
    std::vector<uint16_t> quickSymbol_;
};

}  // namespace norvane::engine
