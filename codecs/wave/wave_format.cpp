// Canonical wave header checks.
#include "codecs/wave/wave_format.h"

#include <cstring>

namespace norvane::wave {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

bool parseCanonicalHeader(const uint8_t* h, uint64_t fileSize, PcmLayout* out) {
    if (fileSize < kHeaderSize) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return false;
    // Any other chunk, a pad byte or a truncated file shows up as a size mismatch here.
    if (uint64_t(le32(h + 4)) + 8 != fileSize || le32(h + 16) != 16) return false;
    if (uint64_t(le32(h + 40)) + kHeaderSize != fileSize) return false;
    if (le16(h + 20) != 1) return false;  // PCM only: float, ADPCM and extensible go elsewhere

    PcmLayout l;
    l.channels = le16(h + 22);
    l.sampleRate = le32(h + 24);
    l.blockAlign = le16(h + 32);
    l.bitsPerSample = le16(h + 34);
    l.dataBytes = le32(h + 40);
    if (l.channels < 1 || l.channels > 8) return false;
    if (l.sampleRate < 1 || l.sampleRate > 1048575) return false;
    if (l.bitsPerSample != 8 && l.bitsPerSample != 16 && l.bitsPerSample != 24) return false;
    if (l.blockAlign != l.channels * (l.bitsPerSample / 8)) return false;
    if (l.frames() == 0) return false;
    *out = l;
    return true;
}

}  // namespace norvane::wave
