// The static-Huffman LZ77 coding shared by LHA (-lh4- to -lh7-, -lhx-), ARJ (methods 1 to 3), ZOO
// (method 2) and BlakHole (methods 1 and 3). The data is a series of blocks; each block starts
// with its symbol count and three canonical Huffman tables sent as code lengths: one for the
// lengths of the main table, the main table (256 literals and the match lengths 3 to 256), and
// one for position classes (a class k > 1 is followed by k - 1 extra bits). The methods differ only
// in the window size and in how many position classes there are.
#pragma once

#include <cstdint>

#include "engine/lzh/lzh_decoder.h"
#include "engine/lzh/lzh_tables.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::lzh {

struct StaticHuffmanParams {
    unsigned dictionaryBits;      // the encoder's window: 2^bits bytes
    unsigned positionClasses;     // symbols of the position table (the longest distance is
                                  // 2^(classes - 1))
    unsigned positionCountBits;   // width of the position table's symbol count
};

inline constexpr StaticHuffmanParams kLh4Params{12, 14, 4};
inline constexpr StaticHuffmanParams kLh5Params{13, 14, 4};
inline constexpr StaticHuffmanParams kLh6Params{15, 16, 5};
inline constexpr StaticHuffmanParams kLh7Params{16, 17, 5};
inline constexpr StaticHuffmanParams kLhxParams{19, 20, 5};
// ARJ's window is 26,624 bytes; its position table is that of -lh7-.
inline constexpr StaticHuffmanParams kArjParams{16, 17, 5};

// Symbols of the main table: 256 literals, then match lengths from kMinMatch to kMaxMatch.
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;
inline constexpr unsigned kMainSymbols = 256 + kMaxMatch - kMinMatch + 1;  // 510
// Symbols of the table that codes the main table's code lengths.
inline constexpr unsigned kLengthSymbols = 19;

class StaticHuffmanDecoder : public Decoder {
public:
    explicit StaticHuffmanDecoder(const StaticHuffmanParams& params);
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    // Reads the three tables of a block; false for a block header no encoder writes.
    bool readBlockTables(BitInput& in);

    StaticHuffmanParams params_;
    LzWindow window_;
    CodeTable lengthTable_, mainTable_, positionTable_;
};

}  // namespace norvane::engine::lzh
