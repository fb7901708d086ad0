// The canonical Huffman codes of RAR 2.0-4.x blocks: built from a list of code lengths (0-15, 0 for
// an unused symbol), shorter codes first and symbols in order within a length. A table that is not
// full is allowed (the unused codes are errors when met); an overfull one is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/formats/rar/rar_bits.h"

namespace norvane::engine::rar {

class RarHuffman {
public:
    static constexpr unsigned kMaxBits = 15;

    // False when the lengths describe more codes than fit (the stream is damaged).
    bool build(const uint8_t* lengths, size_t count);
    // The next symbol, or -1 when the bits are no code of this table (or none was built).
    int decode(RarBitReader& bits) const;

private:
    static constexpr unsigned kQuickBits = 10;

    // Codes of length n occupy [start_[n], start_[n + 1]) as left-aligned 16-bit values.
    uint32_t start_[kMaxBits + 2] = {};
    uint32_t firstIndex_[kMaxBits + 1] = {};  // index in symbols_ of the first code of length n
    std::vector<uint16_t> symbols_;           // symbols ordered by code
    std::vector<uint16_t> quick_;             // by the next kQuickBits bits: length << 12 | index
};

}  // namespace norvane::engine::rar
