// Wave headers: the canonical one of earlier streams, and the chunk walk that finds the samples.
#include "codecs/wave/wave_format.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstring>

namespace norvane::wave {
namespace {

// blockAlign must equal channels times bytes per sample exactly. Stereo 24-bit needs 6, so 24-bit
// samples padded into 4 bytes are refused.
bool supportedPcm(uint32_t channels, uint32_t bits, uint32_t blockAlign) {
    return channels >= 1 && channels <= 8 && (bits == 8 || bits == 16 || bits == 24) &&
           blockAlign == channels * (bits / 8);
}

// The extensible format's sub-format for integer PCM.
constexpr uint8_t kPcmSubFormat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

}  // namespace

// Reads fixed offsets. The RIFF size must be the file size minus 8, the fmt chunk exactly 16
// bytes, the data length the file size minus 44, and the format tag 1.
bool parseCanonicalHeader(const uint8_t* h, uint64_t fileSize, PcmLayout* out) {
    if (fileSize < kHeaderSize) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return false;
    if (uint64_t(loadLe32(h + 4)) + 8 != fileSize || loadLe32(h + 16) != 16) return false;
    if (uint64_t(loadLe32(h + 40)) + kHeaderSize != fileSize) return false;
    if (loadLe16(h + 20) != 1) return false;

    PcmLayout l;
    l.channels = loadLe16(h + 22);
    l.sampleRate = loadLe32(h + 24);
    l.blockAlign = loadLe16(h + 32);
    l.bitsPerSample = loadLe16(h + 34);
    l.dataBytes = loadLe32(h + 40);
    if (!supportedPcm(l.channels, l.bitsPerSample, l.blockAlign)) return false;
    if (l.sampleRate < 1 || l.sampleRate > 1048575) return false;
    if (l.frames() == 0) return false;
    *out = l;
    return true;
}

// Walks the chunks from offset 12. A fmt chunk must come before the data chunk, and the first data
// chunk ends the walk.
bool findSamples(const uint8_t* head, size_t headSize, uint64_t fileSize, WaveShape* out) {
    headSize = size_t(std::min<uint64_t>(headSize, fileSize));
    if (headSize < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    WaveShape shape;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= headSize;) {
        const uint32_t size = loadLe32(head + at + 4);
        const uint8_t* body = head + at + 8;
        if (std::memcmp(head + at, "fmt ", 4) == 0) {
            // The 16 base fields must lie inside head, not just inside the declared chunk.
            if (size < 16 || at + 8 + 16 > headSize) return false;
            uint16_t tag = loadLe16(body);
            const uint32_t channels = loadLe16(body + 2), blockAlign = loadLe16(body + 12);
            const uint32_t bits = loadLe16(body + 14);
            if (tag == 0xFFFE) {  // extensible: PCM sub-format with every bit valid
                // For the extensible tag the chunk must hold 40 bytes, the valid-bits field must
                // equal the container bits, and the sub-format must equal kPcmSubFormat. The chunk
                // is then treated as tag 1.
                if (size < 40 || at + 8 + 40 > headSize || loadLe16(body + 18) != bits ||
                    std::memcmp(body + 24, kPcmSubFormat, 16) != 0)
                    return false;
                tag = 1;
            }
            if (tag != 1 || !supportedPcm(channels, bits, blockAlign)) return false;
            shape.channels = channels;
            shape.bitsPerSample = bits;
            haveFormat = true;
        } else if (std::memcmp(head + at, "data", 4) == 0) {
            if (!haveFormat) return false;
            // The prefix ends right after the data chunk's 8-byte header.
            shape.prefixBytes = uint32_t(at + 8);
            // The declared size is capped at what the file holds. A data size of 0xFFFFFFFF in a
            // 1000044-byte file with a 44-byte prefix gives 1000000 bytes, so 250000 stereo 16-bit
            // frames and a suffix of 0. Bytes after the last whole frame, including later chunks,
            // go into the suffix.
            const uint64_t available = std::min<uint64_t>(size, fileSize - shape.prefixBytes);
            shape.frames = available / shape.blockAlign();
            shape.suffixBytes = fileSize - shape.prefixBytes - shape.frames * shape.blockAlign();
            if (shape.frames == 0 || shape.prefixBytes > kMaxPrefix || shape.suffixBytes > kMaxSuffix) return false;
            *out = shape;
            return true;
        }
        // Chunk bodies are padded to an even length, so the next header starts after 8 + size,
        // plus one for an odd size.
        at += 8 + uint64_t(size) + (size & 1);
        // The walk stops as soon as it passes kMaxPrefix, which also bounds it by the head read
        // for it.
        if (at > kMaxPrefix) return false;
    }
    return false;
}

// The shape carries no sample rate, so 1 is set.
PcmLayout layoutOf(const WaveShape& shape) {
    PcmLayout l;
    l.channels = shape.channels;
    l.bitsPerSample = shape.bitsPerSample;
    l.blockAlign = shape.blockAlign();
    l.sampleRate = 1;
    // dataBytes saturates at UINT32_MAX when the frames span more than 32 bits of bytes.
    l.dataBytes = uint32_t(std::min<uint64_t>(shape.frames * l.blockAlign, UINT32_MAX));
    return l;
}

}  // namespace norvane::wave
