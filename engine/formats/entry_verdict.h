// The verdict on one decoded entry, for the readers whose entries record their size and CRC-32:
// what the decoder said, checked against what a CheckingSink and a LimitSink saw. More data than
// recorded, a decoder error, a wrong checksum and less data than recorded each end the entry as
// a failure, in that order of precedence.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/formats/reader.h"
#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::engine {

// size and crc are the entry's recorded values (crc absent: nothing to compare, e.g. WinZip AE-2);
// method names the method in the extended text of a decoder error.
DataResult EntryVerdict(DecodeStatus status, const CheckingSink& checked, const LimitSink& limited, uint64_t size,
                        std::optional<uint32_t> crc, const char* method, ReadError* err);

}  // namespace norvane::engine
