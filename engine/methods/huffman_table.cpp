// Canonical Huffman tables: codes are assigned in order of length, then symbol. A bit pattern no
// code covers decodes as the first symbol (what RAR's decoders do) and still consumes bits.
#include "engine/methods/huffman_table.h"

namespace norvane::engine {

void HuffmanTable::build(const uint8_t* lengths, size_t count) {
    uint32_t lengthCount[16] = {};
    for (size_t i = 0; i < count; ++i) ++lengthCount[lengths[i] & 0xF];
    lengthCount[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    first_[0] = 0;
    limit_[0] = 0;
    for (unsigned len = 1; len < 16; ++len) {
        code = 2 * (code + lengthCount[len]);
        uint32_t limit = code << (15 - len);
        if (limit > 0xFFFF) limit = 0xFFFF;
        limit_[len] = limit;
        first_[len] = first_[len - 1] + lengthCount[len - 1];
        next[len] = first_[len];
    }
    symbols_.assign(count ? count : 1, 0);
    for (size_t i = 0; i < count; ++i)
        if (lengths[i] & 0xF) symbols_[next[lengths[i] & 0xF]++] = static_cast<uint16_t>(i);

    quickLength_.assign(1u << kQuickBits, 0);
    quickSymbol_.assign(1u << kQuickBits, 0);
    unsigned len = 1;
    for (uint32_t q = 0; q < (1u << kQuickBits); ++q) {
        const uint32_t field = q << (16 - kQuickBits);
        while (len < kQuickBits + 1 && field >= limit_[len]) ++len;
        if (len > kQuickBits) break;  // longer codes from here on: decoded the slow way
        uint32_t n = first_[len] + ((field - limit_[len - 1]) >> (16 - len));
        if (n >= symbols_.size()) n = 0;
        quickLength_[q] = static_cast<uint8_t>(len);
        quickSymbol_[q] = symbols_[n];
    }
}

unsigned HuffmanTable::decode(BitInput& in) const {
    const uint32_t field = in.peek16() & 0xFFFE;
    const uint32_t q = field >> (16 - kQuickBits);
    if (quickLength_[q]) {
        in.skip(quickLength_[q]);
        return quickSymbol_[q];
    }
    unsigned len = kQuickBits + 1;
    while (len < 15 && field >= limit_[len]) ++len;
    in.skip(len);
    uint32_t n = first_[len] + ((field - limit_[len - 1]) >> (16 - len));
    if (n >= symbols_.size()) n = 0;
    return symbols_[n];
}

}  // namespace norvane::engine
