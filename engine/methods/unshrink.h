// ZIP method 1, shrink: LZW with 9- to 13-bit codes, least significant bit first, where the
// compressor alone raises the code size (256 then 1) and frees the dictionary's leaves (256 then
// 2), whose codes are then reused lowest first. The stream has no end marker: it ends with the
// entry's unpacked size.
#pragma once

#include <cstdint>

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine {

DecodeStatus unshrink(ByteSource& in, DataSink& out, uint64_t unpackedSize);

}  // namespace norvane::engine
