// A context-modelling coder of the PPM family for text: byte contexts of order 0 up to a chosen
// maximum, kept in a tree with suffix links inside one fixed memory block, escapes and
// deterministic (single-symbol) contexts predicted by adaptive secondary estimates, statistics of
// new contexts inherited from their parents. Contexts above the deepest one seen so far are
// created only when the text repeats, from positions remembered in the history itself.
// When the memory block is full the model starts afresh, the same way in the coder and the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::text {

inline constexpr int kMinOrder = 2;
inline constexpr int kMaxOrder = 64;
// The model addresses its memory with 31 bits; its history positions likewise.
inline constexpr uint64_t kMaxModelMemory = uint64_t(1) << 30;
inline constexpr uint64_t kMinModelMemory = uint64_t(1) << 16;
inline constexpr uint64_t kMaxSegment = uint64_t(1) << 30;

struct PpmParams {
    int maxOrder = 8;
    uint64_t memoryBytes = 16u << 20;
    bool valid() const {
        return maxOrder >= kMinOrder && maxOrder <= kMaxOrder && memoryBytes >= kMinModelMemory &&
               memoryBytes <= kMaxModelMemory;
    }
};

}  // namespace norvane::text
namespace norvane::codec {
class ByteFeed;
}  // namespace norvane::codec
namespace norvane::text {
using codec::ByteFeed;

// Called after every `step` bytes with the bytes done so far; false stops the work.
struct Progress {
    size_t step = 0;  // 0: never called
    std::function<bool(size_t)> report;
};

// Appends the coded form of data[0..size) to out (the progress report may take bytes out of it
// meanwhile). False when the memory cannot be reserved, the parameters are invalid, or on a stop.
bool ppmEncode(const uint8_t* data, size_t size, const PpmParams& params, std::vector<uint8_t>* out,
               const Progress& progress = {});

// Decodes exactly size bytes from in into out, reading exactly the bytes ppmEncode wrote. False
// when the data runs out early or names a symbol outside its context, on a stop, or when the
// memory cannot be reserved. Whether the feed holds more belongs to the caller to judge.
bool ppmDecode(ByteFeed& in, const PpmParams& params, uint8_t* out, size_t size,
               const Progress& progress = {});

}  // namespace norvane::text
