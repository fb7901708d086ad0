// The coded form of a whole text under the context model, with the parameters it was coded with,
// so that any decoder can rebuild the model: shared by the text codec and the catch-all codec.
//
//   u8  maximum context order (2..64)
//   u32 model memory in KiB (at most what modelMemoryKiB() allows for the segment size)
//   u64 size of the text
//   u32 segment size: the text is coded in pieces of this many bytes (the last may be
//       shorter), each with a fresh model, one after another without gaps
//   the coded segments
// All numbers little-endian.
#pragma once

#include "codecs/text/ppm_model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::text {

inline constexpr size_t kSegmentBytes = size_t(16) << 20;
inline constexpr size_t kHeaderBytes = 1 + 4 + 8 + 4;

// The model memory a segment of this many bytes gets (and the most a stream may ask for).
uint32_t modelMemoryKiB(uint64_t segmentBytes);

// The order for texts that are not worth a trial: long contexts serve most texts well.
inline constexpr int kDefaultOrder = 32;

// The context order that codes (the first 64 KiB of) this sample best among a few candidates.
int chooseOrder(const uint8_t* sample, size_t size);

// Fills buffer with the next n bytes of the text; false on a read error.
using TextReader = std::function<bool(uint8_t* buffer, size_t n)>;

// Appends header and segments for a text of `size` bytes read in order through read. The
// progress report sees the bytes coded so far and may take the output collected in *out.
bool encodeText(uint64_t size, int maxOrder, const TextReader& read, std::vector<uint8_t>* out,
                const Progress& progress = {});
bool encodeText(const uint8_t* data, size_t size, int maxOrder, std::vector<uint8_t>* out,
                const Progress& progress = {});

// Receives decoded bytes in order; false stops the decoding.
using TextSink = std::function<bool(const uint8_t* data, size_t n)>;

// Decodes header and segments from in, handing the text to sink in pieces of `piece` bytes
// (the last may be shorter). Memory stays within the header's bounds. False when the stream is
// damaged or cut short, or the sink stops. Bytes left in the feed afterwards are the caller's
// to judge.
bool decodeText(ByteFeed& in, size_t piece, const TextSink& sink);

}  // namespace norvane::text
