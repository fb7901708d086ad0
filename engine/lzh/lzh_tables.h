// Pieces the LZH decoders share: a code table that may also be a single symbol sent without any
// bits (what the encoders write when a block uses one symbol only), and reading fields wider
// than the bit input's 16-bit look-ahead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/methods/bit_input.h"
#include "engine/methods/decoders.h"
#include "engine/methods/huffman_table.h"

namespace norvane::engine::lzh {

class CodeTable {
public:
    // Canonical codes from lengths; false when the lengths cannot form a prefix code.
    bool build(const uint8_t* lengths, size_t count) {
        constant_ = -1;
        return table_.build(lengths, count);
    }
    void setConstant(unsigned symbol) { constant_ = static_cast<int>(symbol); }
    unsigned decode(BitInput& in) const {
        return constant_ >= 0 ? static_cast<unsigned>(constant_) : table_.decode(in);
    }

private:
    HuffmanTable table_;
    int constant_ = -1;
};

// The next `bits` bits (0 to 32), most significant first.
inline uint32_t takeBits(BitInput& in, unsigned bits) {
    uint32_t value = 0;
    while (bits > 16) {
        value = (value << 16) | in.take(16);
        bits -= 16;
    }
    return bits ? (value << bits) | in.take(bits) : value;
}

// How a decoder's input ended: exhausted (more bits were taken than the data held) or a read
// error, as a DecodeStatus; Ok while neither happened.
inline DecodeStatus inputStatus(const BitInput& in) {
    if (in.readError()) return DecodeStatus::ReadError;
    return in.exhausted() ? DecodeStatus::Truncated : DecodeStatus::Ok;
}

// A block's symbol count: 16 bits, 0 standing for 65,536 (a count that wrapped).
inline uint32_t blockSymbolCount(BitInput& in) {
    const uint32_t n = in.take(16);
    return n ? n : 0x10000;
}

// How a decoder ends whose block tables could not be read: the input ran out, or they are damaged.
inline DecodeStatus tableFailure(const BitInput& in) {
    const DecodeStatus s = inputStatus(in);
    return s != DecodeStatus::Ok ? s : DecodeStatus::Corrupt;
}

// How a decoder that produced the whole entry ends: Ok only when every bit it used was data.
inline DecodeStatus endStatus(const BitInput& in) {
    if (in.readError()) return DecodeStatus::ReadError;
    return in.overran() ? DecodeStatus::Truncated : DecodeStatus::Ok;
}

}  // namespace norvane::engine::lzh

namespace norvane::engine::lzh {

// The fixed position codes of the older methods, which code a position's upper bits (its lower
// six follow as they are). Lengths rise with the symbol: the first symbol has `firstLength` bits
// and each entry of `steps` is a symbol where the length grows by one (repeated entries grow it
// more). -lh1- uses {3; 1, 4, 12, 24, 48} over 64 symbols; -lh3- {2; 1, 1, 3, 6, 13, 31, 78} over 128.
void fixedPositionLengths(unsigned firstLength, const unsigned* steps, size_t stepCount, uint8_t* lengths,
                          size_t symbols);

}  // namespace norvane::engine::lzh
