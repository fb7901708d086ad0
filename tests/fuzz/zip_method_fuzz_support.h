// What the fuzz targets of ZIP's legacy methods share: a sink that only counts, and the check
// that a decoder never hands on more than the entry's size, nor less when it reports success.
#pragma once

#include <cstdint>

#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"

namespace norvane::fuzz {

class CountingSink : public engine::DataSink {
public:
    bool write(const uint8_t*, size_t size) override {
        written += size;
        return true;
    }
    uint64_t written = 0;
};

// The unpacked size from two input bytes (at most 1 MiB), then the decoder on the rest.
template <typename Decode>
void DecodeRawStream(const uint8_t* data, size_t size, Decode decode) {
    if (size < 2) return;
    const uint64_t unpacked = (uint64_t{data[0]} | (uint64_t{data[1]} << 8)) * 16;
    engine::MemorySource in(data + 2, size - 2);
    CountingSink sink;
    const engine::DecodeStatus status = decode(in, sink, unpacked);
    if (sink.written > unpacked) __builtin_trap();
    if (status == engine::DecodeStatus::Ok && sink.written != unpacked) __builtin_trap();
}

}  // namespace norvane::fuzz
