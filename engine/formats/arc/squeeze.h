// ARC method 4, "squeezed": a Huffman tree of at most 256 inner nodes stored before the data,
// codes read least significant bit first, ending at the end-of-file symbol 256. The output still
// carries the repeat packing (see rle90.h).
#pragma once

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine::arc {

DecodeStatus Unsqueeze(ByteSource& in, DataSink& out);

}  // namespace norvane::engine::arc
