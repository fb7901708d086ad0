// -lh3-: the first static-Huffman method (8 KiB window). Blocks carry the main table as one flag
// and a 4-bit length per symbol, and either their own position table or a fixed one; positions
// code their upper seven bits, the lower six follow plainly.
#pragma once

#include "engine/lzh/lzh_decoder.h"
#include "engine/lzh/lzh_tables.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::lzh {

class Lh3Decoder : public Decoder {
public:
    Lh3Decoder();
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    bool readMainTable(BitInput& in);
    bool readPositionTable(BitInput& in);

    LzWindow window_;
    CodeTable mainTable_, positionTable_, fixedPositions_;
    const CodeTable* positions_ = &fixedPositions_;
};

}  // namespace norvane::engine::lzh
