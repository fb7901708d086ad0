// Raw deflate (RFC 1951) at libdeflate's strongest setting inside the catch-all codec. libdeflate
// works on whole buffers, so the data is cut into chunks, each one complete deflate stream:
//   u64 size of the data | u32 chunk size (the last chunk may be shorter)
//   per chunk: u32 coded length | raw deflate data
// Decoding needs one chunk of output at a time and checks each chunk's exact length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane {
class StoredInput;
}
namespace norvane::codec {
class DecodedOutput;
}

namespace norvane::catchall {

inline constexpr uint32_t kDeflateChunk = 8u << 20;

// level 1..12 as libdeflate counts.
bool encodeDeflate(const uint8_t* data, size_t size, int level, std::vector<uint8_t>* out);
bool decodeDeflate(StoredInput& input, codec::DecodedOutput& out);

}  // namespace norvane::catchall
