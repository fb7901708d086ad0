// Canonical Huffman tables: codes are assigned in order of length, then symbol. A bit pattern no
// code covers decodes as the first symbol (what RAR's decoders do) and still consumes bits.
#include "engine/methods/huffman_table.h"

namespace norvane::engine {

bool HuffmanTable::build(const uint8_t* lengths, size_t count) {
    auto lengthOf = [&](size_t i) -> unsigned { return lengths[i] <= kMaxBits ? lengths[i] : 0; };
    uint32_t lengthCount[kMaxBits + 1] = {};
    for (size_t i = 0; i < count; ++i) ++lengthCount[lengthOf(i)];
    lengthCount[0] = 0;
    uint32_t next[kMaxBits + 1] = {};
    first_[0] = 0;
    limit_[0] = 0;
    bool oversubscribed = false;
    slowLimit_ = 15;
    // end counts the codes up to length len in units of 2^-len; left-aligned, it is the limit.
    uint64_t end = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        if (lengthCount[len] && len > slowLimit_) slowLimit_ = len;
        end = (end << 1) + lengthCount[len];
        const uint64_t limit = end << (kMaxBits - len);
        if (limit > 0x10000) oversubscribed = true;
        limit_[len] = static_cast<uint32_t>(limit > 0x10000 ? 0x10000 : limit);
        first_[len] = first_[len - 1] + lengthCount[len - 1];
        next[len] = first_[len];
        if (end > 0xFFFFFFFull) end = 0xFFFFFFFull;  // keeps the shift in range for absurd counts
    }
    complete_ = end == 0x10000;
    symbols_.assign(count ? count : 1, 0);
    for (size_t i = 0; i < count; ++i)
        if (const unsigned len = lengthOf(i)) symbols_[next[len]++] = static_cast<uint16_t>(i);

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
    return !oversubscribed;
}

}  // namespace norvane::engine
