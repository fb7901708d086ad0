// ARC's dynamic LZW: method 8, "crunched" (codes of 9 to 12 bits, a first byte naming the
// largest width, repeat packing on the output) and method 9, "squashed" (9 to 13 bits, no width
// byte, no repeat packing). Code 256 clears the table. Codes come in groups of eight that share
// one width: when the width grows or the table is cleared, the rest of the group is skipped.
#pragma once

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine::arc {

struct LzwParams {
    int maxBits;          // 12 for crunched, 13 for squashed
    bool widthByteFirst;  // the data starts with a byte that must equal maxBits
};

inline constexpr LzwParams kCrunched{12, true};
inline constexpr LzwParams kSquashed{13, false};

DecodeStatus Uncrunch(ByteSource& in, DataSink& out, LzwParams params);

}  // namespace norvane::engine::arc
