// ARJ's method 4 ("fastest"): LZ77 without Huffman tables. A token starts with a length code in
// a unary-prefixed form (0 means a literal byte follows); matches then give their distance in
// the same form with wider steps.
#pragma once

#include "engine/lzh/lzh_decoder.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::arj {

class FastDecoder : public lzh::Decoder {
public:
    FastDecoder();
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    LzWindow window_;
};

}  // namespace norvane::engine::arj
