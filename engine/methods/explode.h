// ZIP method 6, implode: LZ77 over a 4 KiB or 8 KiB window whose lengths and distances (and, with
// three trees, literals) are coded with Shannon-Fano trees sent at the start. Least significant
// bit first; no end marker: the stream ends with the entry's unpacked size.
#pragma once

#include <cstdint>

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine {

// bigWindow: general purpose flag bit 1 (8 KiB); literalTree: bit 2 (three trees).
DecodeStatus explode(ByteSource& in, DataSink& out, uint64_t unpackedSize, bool bigWindow, bool literalTree);

}  // namespace norvane::engine
