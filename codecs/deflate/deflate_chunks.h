// Raw deflate (RFC 1951) at libdeflate's strongest setting inside the catch-all codec. libdeflate
// works on whole buffers, so the data is cut into chunks, each one complete deflate stream:
//   u64 size of the data | u32 chunk size (the last chunk may be shorter)
//   per chunk: u32 coded length | raw deflate data
// Decoding needs one chunk of output at a time and checks each chunk's exact length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace norvane {
class StoredInput;
}
namespace norvane::codec {
class DecodedOutput;
class StopCheck;
}

namespace norvane::catchall {

inline constexpr uint32_t kDeflateChunk = 8u << 20;

// level 1..12 as libdeflate counts. libdeflate takes a chunk in one call, so each chunk is coded
// aside while the host is polled at the chunk's start; false also when the host stopped.
bool encodeDeflate(const std::shared_ptr<const std::vector<uint8_t>>& data, int level, std::vector<uint8_t>* out,
                   codec::StopCheck& stop);
bool decodeDeflate(StoredInput& input, codec::DecodedOutput& out);

}  // namespace norvane::catchall
