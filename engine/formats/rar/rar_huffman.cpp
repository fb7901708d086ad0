// Canonical Huffman decoding for the RAR block formats: a lookup of the first bits for the short
// codes, and a walk over the code lengths for the rest.
#include "engine/formats/rar/rar_huffman.h"

namespace norvane::engine::rar {

bool RarHuffman::build(const uint8_t* lengths, size_t count) {
    symbols_.clear();
    quick_.assign(size_t{1} << kQuickBits, 0);
    uint32_t perLength[kMaxBits + 1] = {};
    for (size_t i = 0; i < count; ++i) {
        if (lengths[i] > kMaxBits) return false;
        ++perLength[lengths[i]];
    }
    perLength[0] = 0;
    // Left-aligned code ranges; the running end may reach 0x10000 only when the table is full.
    uint32_t code = 0, index = 0;
    for (unsigned n = 1; n <= kMaxBits; ++n) {
        start_[n] = code;
        firstIndex_[n] = index;
        code += perLength[n] << (16 - n);
        index += perLength[n];
        if (code > 0x10000) {
            start_[kMaxBits + 1] = 0;
            symbols_.clear();
            return false;
        }
    }
    start_[kMaxBits + 1] = code;
    symbols_.resize(index);
    uint32_t next[kMaxBits + 1];
    for (unsigned n = 1; n <= kMaxBits; ++n) next[n] = firstIndex_[n];
    for (size_t i = 0; i < count; ++i)
        if (lengths[i]) symbols_[next[lengths[i]]++] = static_cast<uint16_t>(i);
    // Each short code fills the quick entries that start with it; 0 marks "walk the lengths".
    for (unsigned n = 1; n <= kQuickBits; ++n) {
        for (uint32_t k = 0; k < perLength[n]; ++k) {
            uint32_t first = (start_[n] >> (16 - kQuickBits)) + (k << (kQuickBits - n));
            uint32_t span = uint32_t{1} << (kQuickBits - n);
            for (uint32_t j = 0; j < span; ++j)
                quick_[first + j] = static_cast<uint16_t>(n << 12 | (firstIndex_[n] + k));
        }
    }
    return true;
}

int RarHuffman::decode(RarBitReader& bits) const {
    if (symbols_.empty()) return -1;
    const uint32_t v = bits.peek16();
    const uint16_t q = quick_[v >> (16 - kQuickBits)];
    if (q) {
        bits.skip(q >> 12);
        return symbols_[q & 0xFFF];
    }
    for (unsigned n = kQuickBits + 1; n <= kMaxBits; ++n) {
        if (v < start_[n + 1]) {
            if (v < start_[n]) return -1;  // cannot happen for n > kQuickBits; kept for safety
            bits.skip(n);
            return symbols_[firstIndex_[n] + ((v - start_[n]) >> (16 - n))];
        }
    }
    return -1;
}

}  // namespace norvane::engine::rar
