// -lh3- block tables. A table whose first three lengths are all 1 is no table: the symbol that
// follows is the only one the block uses.
#include "engine/lzh/lh3_static_huffman.h"

#include "engine/lzh/huffman_blocks.h"

#include <array>

namespace norvane::engine::lzh {
namespace {

constexpr unsigned kWindowBits = 13;
constexpr unsigned kMainSymbols = 286;  // literals, lengths 3 to 32, the last one extended
constexpr unsigned kPositionSymbols = 1u << (kWindowBits - 6);
constexpr unsigned kLowPositionBits = 6;
constexpr unsigned kLengthBits = 4;

// True when the first three lengths read were all 1: the marker of a one-symbol block.
bool singleSymbolMarker(const uint8_t* lengths) { return lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1; }

}  // namespace

Lh3Decoder::Lh3Decoder() : window_(size_t{1} << kWindowBits) {
    static constexpr unsigned steps[] = {1, 1, 3, 6, 13, 31, 78};
    uint8_t lengths[kPositionSymbols];
    fixedPositionLengths(2, steps, std::size(steps), lengths, kPositionSymbols);
    fixedPositions_.build(lengths, kPositionSymbols);
}

// The main table: a flag and a 4-bit length (less one) per symbol.
bool Lh3Decoder::readMainTable(BitInput& in) {
    std::array<uint8_t, kMainSymbols> lengths{};
    for (unsigned i = 0; i < kMainSymbols; ++i) {
        in.refill();
        lengths[i] = in.take(1) ? static_cast<uint8_t>(in.take(kLengthBits) + 1) : 0;
        if (i == 2 && singleSymbolMarker(lengths.data())) {
            const unsigned only = in.take(9);
            if (only >= kMainSymbols) return false;
            mainTable_.setConstant(only);
            return true;
        }
    }
    return mainTable_.build(lengths.data(), kMainSymbols);
}

// The block's own position table (a 4-bit length per symbol), or the fixed one.
bool Lh3Decoder::readPositionTable(BitInput& in) {
    positions_ = &fixedPositions_;
    if (!in.take(1)) return true;
    positions_ = &positionTable_;
    std::array<uint8_t, kPositionSymbols> lengths{};
    for (unsigned i = 0; i < kPositionSymbols; ++i) {
        in.refill();
        lengths[i] = static_cast<uint8_t>(in.take(kLengthBits));
        if (i == 2 && singleSymbolMarker(lengths.data())) {
            positionTable_.setConstant(in.take(kWindowBits - kLowPositionBits));
            return true;
        }
    }
    return positionTable_.build(lengths.data(), kPositionSymbols);
}

DecodeStatus Lh3Decoder::decode(ByteSource& source, uint64_t size, DataSink& out) {
    BitInput in(source);
    window_.startEntry(size, false, out);
    window_.presetHistory(' ');
    return decodeHuffmanBlocks(
        in, window_, mainTable_, [this](BitInput& bits) { return readMainTable(bits) && readPositionTable(bits); },
        [this](BitInput& bits, unsigned symbol) {
            if (symbol == kMainSymbols - 1) symbol += bits.take(8);
            const unsigned high = positions_->decode(bits);
            const uint32_t distance = ((high << kLowPositionBits) | bits.take(kLowPositionBits)) + 1;
            window_.copy(distance, symbol - 253);
        });
}

}  // namespace norvane::engine::lzh
