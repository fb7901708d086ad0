// Decoding one entry whose data is checked with a CRC-16 (LHA, ZOO), through any decoder of
// engine/lzh: the decoder's end turned into the reader contract's result and error.
#pragma once

#include <string>

#include "engine/formats/reader.h"
#include "engine/lzh/lzh_decoder.h"

namespace norvane::engine {

// Decodes `size` bytes from in into sink. crc null: the entry has no checksum to compare.
DataResult DecodeCrc16Entry(lzh::Decoder& decoder, ByteSource& in, uint64_t size, const uint16_t* crc,
                            const std::string& name, DataSink& sink, ReadError* err);

}  // namespace norvane::engine
