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
    static constexpr unsigned kMaxLength = 16;

    // lengths[i] is the code length of symbol i (0: unused; above kMaxLength: unused).
    void build(const uint8_t* lengths, size_t count);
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
        while (len < longest_ && field >= limit_[len]) ++len;
        in.skip(len);
        uint32_t n = first_[len] + ((field - limit_[len - 1]) >> (16 - len));
        if (n >= symbols_.size()) n = 0;
        return symbols_[n];
    }

private:
    // For each length, the left-aligned 16-bit limit below which codes of at most that length lie
    // (0x10000 at most), and the index of its first symbol in symbols_.
    uint32_t limit_[kMaxLength + 1] = {};
    uint32_t first_[kMaxLength + 1] = {};
    // The longest length a pattern is taken to, when no code covers it (15 unless 16-bit codes exist).
    unsigned longest_ = 15;
    bool complete_ = false;
    std::vector<uint16_t> symbols_;
    // Symbols of codes up to kQuickBits long, looked up directly.
    static constexpr unsigned kQuickBits = 10;
    std::vector<uint8_t> quickLength_;
    std::vector<uint16_t> quickSymbol_;
};

}  // namespace norvane::engine
