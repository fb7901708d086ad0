// Canonical Huffman tables: codes are assigned in order of length, then symbol. A bit pattern no
// code covers decodes as the first symbol (what RAR's decoders do) and still consumes bits.
#include "engine/methods/huffman_table.h"

#include <algorithm>

namespace norvane::engine {

void HuffmanTable::build(const uint8_t* lengths, size_t count) {
    uint32_t lengthCount[kMaxLength + 1] = {};
    for (size_t i = 0; i < count; ++i)
        if (lengths[i] <= kMaxLength) ++lengthCount[lengths[i]];
    lengthCount[0] = 0;
    uint32_t next[kMaxLength + 1] = {};
    // The end of the codes of each length, left-aligned to 16 bits; kept unclamped for the
    // completeness check, stored clamped so that every 16-bit pattern compares below it.
    uint64_t end = 0;
    first_[0] = 0;
    limit_[0] = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        end += uint64_t{lengthCount[len]} << (16 - len);
        limit_[len] = static_cast<uint32_t>(std::min<uint64_t>(end, 0x10000));
        first_[len] = first_[len - 1] + lengthCount[len - 1];
        next[len] = first_[len];
    }
    complete_ = end == 0x10000;
    longest_ = lengthCount[kMaxLength] ? kMaxLength : 15;
    symbols_.assign(count ? count : 1, 0);
    for (size_t i = 0; i < count; ++i)
        if (lengths[i] && lengths[i] <= kMaxLength) symbols_[next[lengths[i]]++] = static_cast<uint16_t>(i);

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

}  // namespace norvane::engine
