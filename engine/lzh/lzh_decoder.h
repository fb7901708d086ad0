// The decoders of the LZ77-plus-Huffman family (LHA, ARJ, ZOO, BlakHole) behind one interface:
// a decoder turns one entry's packed bytes into exactly its unpacked size, never more, and says
// how the stream ended. Decoders keep their tables and window between calls only to spare
// allocations; every entry starts afresh (none of these formats is solid).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine::lzh {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes one entry of `size` unpacked bytes from in into out. Ok when exactly size bytes were
    // produced; Truncated when the packed data ended first; Corrupt for an impossible code.
    virtual DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) = 0;
};

// Copies size bytes unchanged (-lh0-, -lz4-, -pm0-, ARJ and ZOO method 0).
class StoredDecoder : public Decoder {
public:
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;
};

// The decoder of an LHA method tag such as "-lh5-" (five characters); null for a tag no decoder
// reads. Directories ("-lhd-") have no data and get none.
std::unique_ptr<Decoder> MakeLhaDecoder(std::string_view methodTag);

}  // namespace norvane::engine::lzh
