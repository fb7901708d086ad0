// The sound files the wave codec takes, and the layout of what it stores for them.
// Only a plain PCM wave file whose header is the canonical 44 bytes is taken; the header is kept
// verbatim, so decoding gives back every byte, including fields the player never reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::wave {

constexpr size_t kHeaderSize = 44;

// The facts of a canonical PCM wave header that the coding depends on.
struct PcmLayout {
    uint32_t channels = 0;       // 1..8
    uint32_t sampleRate = 0;     // 1..1048575
    uint32_t bitsPerSample = 0;  // 8 (unsigned), 16 or 24 (signed little-endian)
    uint32_t blockAlign = 0;     // bytes of one frame (one sample of every channel)
    uint32_t dataBytes = 0;      // bytes of the data chunk
    uint64_t frames() const { return dataBytes / blockAlign; }
    // Bytes after the last whole frame; stored as they are.
    uint32_t tailBytes() const { return dataBytes % blockAlign; }
};

// Reads a header as the first 44 bytes of a file of fileSize bytes. False for anything but a
// canonical PCM header that agrees with the file size and has at least one whole frame.
bool parseCanonicalHeader(const uint8_t* header, uint64_t fileSize, PcmLayout* out);

// What CompressFile stores (all numbers little-endian):
//   "NWV1" | the 44 header bytes | u32 tail length t | t tail bytes | a FLAC stream
// The FLAC stream holds frames() frames of the header's channels and bits; 8-bit samples are
// stored minus 128, as FLAC takes signed samples.
constexpr char kStreamMagic[4] = {'N', 'W', 'V', '1'};
constexpr size_t kStreamPrefix = 4 + kHeaderSize + 4;

}  // namespace norvane::wave
