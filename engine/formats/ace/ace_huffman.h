// ACE's Huffman codes. A code table is sent as a list of code widths, itself coded with a small
// table of widths of at most 7 bits, with runs of unused symbols and widths stored as differences.
// Codes are handed out from the shortest width down to the longest, and within one width in the
// order ACE's own sort of the widths leaves the symbols: decoding must repeat that sort exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/methods/bit_input.h"

namespace norvane::engine::ace {

// Reads up to 32 bits, most significant first.
uint32_t TakeBits(BitInput& in, unsigned bits);

class AceHuffman {
public:
    // Reads a table of numCodes symbols with codes of at most maxWidth (<= 16) bits. False when
    // the table is damaged.
    bool read(BitInput& in, unsigned maxWidth, unsigned numCodes);
    // The next symbol (at most numCodes: the stream may name one past the table).
    unsigned decode(BitInput& in) const {
        const unsigned symbol = codes_[in.peek16() >> (16 - maxWidth_)];
        in.skip(widths_[symbol]);
        return symbol;
    }

private:
    unsigned maxWidth_ = 1;
    std::vector<uint16_t> codes_ = std::vector<uint16_t>(2, 0);  // indexed by maxWidth_ bits
    std::vector<uint8_t> widths_ = std::vector<uint8_t>(1, 1);
};

// Fills codes (1 << maxWidth entries) from the first count widths. May set the width of a lone
// symbol to 1. False when the widths do not form a code.
bool MakeAceCodes(unsigned maxWidth, unsigned count, std::vector<uint8_t>& widths, std::vector<uint16_t>& codes);

}  // namespace norvane::engine::ace
