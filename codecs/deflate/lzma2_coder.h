// LZMA2 inside the catch-all codec, optionally behind a branch filter for x86 or ARM64 code.
// Body: u64 size of the data | u32 dictionary size | raw LZMA2 data (liblzma's raw format, which
// ends with its end marker). The decoder never reserves a dictionary larger than the data needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane {
class StoredInput;
}
namespace norvane::codec {
class DecodedOutput;
}

namespace norvane::catchall {

enum class BranchFilter { None, X86, Arm64 };

// Fills buffer with the next n bytes of the data; false on a read error.
using DataReader = std::function<bool(uint8_t* buffer, size_t n)>;
// Sees the input bytes done so far after every 4096; may take the output collected in *out.
using EncodeReport = std::function<bool(uint64_t done)>;

// Appends the body for `size` bytes read through read. level 1..4 (fast .. strongest).
// words: the data is a sequence of 4-byte values (no literal context, 4-byte position context).
bool encodeLzma2(uint64_t size, BranchFilter filter, int level, const DataReader& read,
                 std::vector<uint8_t>* out, const EncodeReport& report = {}, bool words = false);

// Decodes a body held in memory into out, at most maxSize bytes; false when damaged or longer.
bool decodeLzma2InMemory(const uint8_t* body, size_t size, uint64_t maxSize, std::vector<uint8_t>* out);

// Decodes a body from input into out; false when damaged, cut short, followed by more bytes,
// or stopped.
bool decodeLzma2(StoredInput& input, BranchFilter filter, codec::DecodedOutput& out);

}  // namespace norvane::catchall
