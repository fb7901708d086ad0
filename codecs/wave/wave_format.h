// The sound files the wave codec takes, and the layout of what it stores for them.
// Any RIFF/WAVE file whose format chunk says integer PCM of 8, 16 or 24 bits on 1 to 8 channels
// is taken, whatever other chunks it holds and however its sizes disagree: the bytes before the
// first sample and after the last whole frame are stored verbatim, so decoding gives back every
// byte. Streams of earlier versions held only canonical 44-byte-header files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::wave {

constexpr size_t kHeaderSize = 44;
// The bytes around the samples may each be this long at most; the format chunk and the data
// chunk's start must lie within the first kMaxPrefix bytes.
constexpr uint32_t kMaxPrefix = 1u << 20;
constexpr uint32_t kMaxSuffix = 16u << 20;

// The facts of a PCM layout that the coding depends on.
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
// (The layout of streams of earlier versions.)
bool parseCanonicalHeader(const uint8_t* header, uint64_t fileSize, PcmLayout* out);

// Where the samples of a wave file lie.
struct WaveShape {
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t prefixBytes = 0;  // bytes before the first sample
    uint64_t frames = 0;       // whole frames
    uint64_t suffixBytes = 0;  // bytes after the last whole frame
    uint32_t blockAlign() const { return channels * (bitsPerSample / 8); }
};

// Finds the PCM samples from the first headSize bytes of a file of fileSize bytes. False for
// files the codec does not take (not RIFF/WAVE, not integer PCM of 8/16/24 bits on 1..8
// channels, no whole frame, or more than the limits above around the samples).
bool findSamples(const uint8_t* head, size_t headSize, uint64_t fileSize, WaveShape* out);

// The PCM layout the sound model codes for a shape.
PcmLayout layoutOf(const WaveShape& shape);

// What CompressFile stores (all numbers little-endian):
//   "NWV2" | u8 channels | u8 bits per sample | u64 frames | u32 prefix length p | p bytes
//   | u32 suffix length s | s bytes | the frames coded by SoundModel (sound_model.h) with the
//   range coder
// Earlier versions stored "NWV1" | the 44 header bytes | u32 tail length t | t tail bytes | a
// FLAC stream of the frames; those still decode. Samples are signed in both: 8-bit ones minus
// 128.
constexpr char kStreamMagic[4] = {'N', 'W', 'V', '2'};
constexpr char kFlacStreamMagic[4] = {'N', 'W', 'V', '1'};
constexpr size_t kFlacStreamPrefix = 4 + kHeaderSize + 4;

}  // namespace norvane::wave
