// libFuzzer round trip of the static-Huffman encoder: the first byte picks -lh5-, -lh6- or -lh7-
// and the effort; the rest is packed, unpacked and compared. A difference, a failed decode, a
// crash or a sanitizer report is a bug.
#include "engine/lzh/static_huffman.h"
#include "engine/lzh/static_huffman_encoder.h"

#include <cstring>
#include <vector>

namespace {

using namespace norvane::engine;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const lzh::StaticHuffmanParams params[] = {lzh::kLh5Params, lzh::kLh6Params, lzh::kLh7Params};
    static const lzh::EncoderEffort efforts[] = {lzh::EncoderEffort::Fast, lzh::EncoderEffort::Normal,
                                                 lzh::EncoderEffort::Best};
    const lzh::StaticHuffmanParams& p = params[data[0] % 3];
    const lzh::EncoderEffort effort = efforts[(data[0] / 3) % 3];
    // Odd selector bytes feed the input in small pieces, so the window slides between writes.
    const size_t piece = (data[0] & 0x80) ? 1 + data[0] % 97 : size;
    ++data;
    --size;
    StringSink packed;
    lzh::StaticHuffmanEncoder encoder(p, effort, packed);
    for (size_t at = 0; at < size; at += piece) encoder.write(data + at, std::min(piece, size - at));
    encoder.finish();
    MemorySource in(reinterpret_cast<const uint8_t*>(packed.bytes.data()), packed.bytes.size());
    StringSink unpacked;
    lzh::StaticHuffmanDecoder decoder(p);
    if (decoder.decode(in, size, unpacked) != DecodeStatus::Ok) __builtin_trap();
    if (unpacked.bytes.size() != size || (size && std::memcmp(unpacked.bytes.data(), data, size) != 0)) __builtin_trap();
    return 0;
}
