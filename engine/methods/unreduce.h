// ZIP methods 2 to 5, reduce with compression factor 1 to 4: a byte stream predicted from
// follower sets (up to 32 likely successors of each byte), which in turn carries runs coded as
// DLE (144) escapes that copy up to 385 bytes from as far back as 4096 bytes. Least significant
// bit first; no end marker: the stream ends with the entry's unpacked size.
#pragma once

#include <cstdint>

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine {

// factor: 1 to 4 (ZIP method minus 1).
DecodeStatus unreduce(ByteSource& in, DataSink& out, uint64_t unpackedSize, int factor);

}  // namespace norvane::engine
