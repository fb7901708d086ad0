// The encoder of the static-Huffman methods (-lh5-, -lh6-, -lh7-): the LZ77 parse of lz_parser
// cut into blocks of tokens, each block sent with Huffman tables built for it (code lengths
// limited to 16 bits) in the layout StaticHuffmanDecoder reads.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/data_sink.h"
#include "engine/lzh/bit_output.h"
#include "engine/lzh/lz_parser.h"
#include "engine/lzh/static_huffman.h"

namespace norvane::engine::lzh {

enum class EncoderEffort { Fast, Normal, Best };

class StaticHuffmanEncoder {
public:
    StaticHuffmanEncoder(const StaticHuffmanParams& params, EncoderEffort effort, DataSink& out);

    // Compresses the next bytes of the input. False when the sink asked to stop.
    bool write(const uint8_t* data, size_t size);
    // Compresses what is left and pads the last byte. False when the sink asked to stop.
    bool finish();
    // Compressed bytes handed to the sink so far.
    uint64_t written() const { return written_; }

private:
    bool sendBlock();
    bool drain(bool all);

    StaticHuffmanParams params_;
    LzParser parser_;
    DataSink& out_;
    BitOutput bits_;
    std::vector<uint32_t> tokens_;
    uint64_t written_ = 0;
};

}  // namespace norvane::engine::lzh
