// The block loop of the methods that send their Huffman tables block by block (-lh3-, -lh4- to
// -lh7-, -lhx-, ARJ 1-3): a 16-bit symbol count, the block's tables, then that many symbols, each a
// literal byte or a match. The methods differ in how they read the tables and turn a match symbol
// into a copy; both come in as callables, so the loop stays one piece and inlines.
#pragma once

#include <cstdint>

#include "engine/lzh/lzh_tables.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::lzh {

// Decodes until the window has the whole entry. readTables(in) reads a block's tables (false when
// they are damaged); copyMatch(in, symbol) decodes the rest of a match whose main symbol is
// `symbol` (256 or more) and copies it in the window.
template <typename ReadTables, typename CopyMatch>
DecodeStatus decodeHuffmanBlocks(BitInput& in, LzWindow& window, const CodeTable& mainTable, ReadTables readTables,
                                 CopyMatch copyMatch) {
    uint32_t blockLeft = 0;
    while (window.remaining() > 0) {
        in.refill();
        if (blockLeft == 0) {
            blockLeft = blockSymbolCount(in);
            if (!readTables(in)) return tableFailure(in);
            in.refill();
        }
        --blockLeft;
        const unsigned symbol = mainTable.decode(in);
        if (symbol < 256)
            window.put(static_cast<uint8_t>(symbol));
        else
            copyMatch(in, symbol);
        if (const DecodeStatus s = inputStatus(in); s != DecodeStatus::Ok) return s;
        if (!window.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window.flush()) return DecodeStatus::Stopped;
    return endStatus(in);
}

}  // namespace norvane::engine::lzh
