// LHA's adaptive-Huffman methods: -lh1- (4 KiB window, matches up to 60 bytes, literals and
// lengths adaptive, positions with fixed codes) and -lh2- (8 KiB window, matches up to 256 bytes,
// positions adaptive too, their tree growing as the output grows).
#pragma once

#include "engine/lzh/adaptive_huffman.h"
#include "engine/lzh/lzh_decoder.h"
#include "engine/lzh/lzh_tables.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::lzh {

class DynamicHuffmanDecoder : public Decoder {
public:
    // adaptivePositions false: -lh1-; true: -lh2-.
    explicit DynamicHuffmanDecoder(bool adaptivePositions);
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    bool adaptivePositions_;
    LzWindow window_;
    AdaptiveHuffman symbols_, positions_;
    CodeTable fixedPositions_;
};

}  // namespace norvane::engine::lzh
