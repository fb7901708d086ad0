// Canonical wave header checks.
#include "codecs/wave/wave_format.h"
#include "common/byte_order.h"

#include <cstring>

namespace norvane::wave {
namespace {


}  // namespace

bool parseCanonicalHeader(const uint8_t* h, uint64_t fileSize, PcmLayout* out) {
    if (fileSize < kHeaderSize) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return false;
    // Any other chunk, a pad byte or a truncated file shows up as a size mismatch here.
    if (uint64_t(loadLe32(h + 4)) + 8 != fileSize || loadLe32(h + 16) != 16) return false;
    if (uint64_t(loadLe32(h + 40)) + kHeaderSize != fileSize) return false;
    if (loadLe16(h + 20) != 1) return false;  // PCM only: float, ADPCM and extensible go elsewhere

    PcmLayout l;
    l.channels = loadLe16(h + 22);
    l.sampleRate = loadLe32(h + 24);
    l.blockAlign = loadLe16(h + 32);
    l.bitsPerSample = loadLe16(h + 34);
    l.dataBytes = loadLe32(h + 40);
    if (l.channels < 1 || l.channels > 8) return false;
    if (l.sampleRate < 1 || l.sampleRate > 1048575) return false;
    if (l.bitsPerSample != 8 && l.bitsPerSample != 16 && l.bitsPerSample != 24) return false;
    if (l.blockAlign != l.channels * (l.bitsPerSample / 8)) return false;
    if (l.frames() == 0) return false;
    *out = l;
    return true;
}

}  // namespace norvane::wave
