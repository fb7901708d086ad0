// Wave sample bytes <-> the signed integers FLAC codes. 8-bit wave samples are unsigned (silence
// is 128), 16- and 24-bit ones signed little-endian; both directions are exact inverses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::wave {

inline void unpackSamples(const uint8_t* in, size_t count, uint32_t bits, int32_t* out) {
    switch (bits) {
    case 8:
        for (size_t i = 0; i < count; ++i) out[i] = int32_t(in[i]) - 128;
        break;
    case 16:
        for (size_t i = 0; i < count; ++i, in += 2) out[i] = int16_t(uint16_t(in[0] | in[1] << 8));
        break;
    default:  // 24
        for (size_t i = 0; i < count; ++i, in += 3) {
            const uint32_t u = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
            out[i] = int32_t(u << 8) >> 8;
        }
        break;
    }
}

inline void packSample(int32_t v, uint32_t bits, uint8_t* out) {
    switch (bits) {
    case 8: out[0] = uint8_t(v + 128); break;
    case 16: out[0] = uint8_t(v); out[1] = uint8_t(v >> 8); break;
    default: out[0] = uint8_t(v); out[1] = uint8_t(v >> 8); out[2] = uint8_t(v >> 16); break;
    }
}

}  // namespace norvane::wave
