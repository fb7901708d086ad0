// The LHA method table: each tag names the decoder of its family with that method's parameters.
#include "engine/lzh/lzh_decoder.h"

#include "engine/lzh/dynamic_huffman.h"
#include "engine/lzh/larc_lzss.h"
#include "engine/lzh/lh3_static_huffman.h"
#include "engine/lzh/static_huffman.h"

#include <algorithm>
#include <vector>

namespace norvane::engine::lzh {

DecodeStatus StoredDecoder::decode(ByteSource& in, uint64_t size, DataSink& out) {
    // The buffer is at most 256 KiB, and the added byte keeps it non-empty when size is 0.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(size, 256 * 1024)) + 1);
    while (size > 0) {
        const int64_t got = in.read(buf.data(), static_cast<size_t>(std::min<uint64_t>(size, buf.size())));
        if (got < 0) return DecodeStatus::ReadError;
        // A read of zero bytes before size bytes have been copied means the packed data ended
        // early.
        if (got == 0) return DecodeStatus::Truncated;
        if (!out.write(buf.data(), static_cast<size_t>(got))) return DecodeStatus::Stopped;
        size -= static_cast<uint64_t>(got);
    }
    return DecodeStatus::Ok;
}

// The steps must rise, since each one applies only when i reaches it. With -lh3-'s {2; 1, 1, 3, 6,
// 13, 31, 78}, symbol 0 gets 2 bits, symbols 1-2 get 4, 3-5 get 5, 6-12 get 6, 13-30 get 7, 31-77
// get 8 and 78-127 get 9.
void fixedPositionLengths(unsigned firstLength, const unsigned* steps, size_t stepCount, uint8_t* lengths,
                          size_t symbols) {
    unsigned length = firstLength;
    size_t step = 0;
    for (size_t i = 0; i < symbols; ++i) {
        while (step < stepCount && steps[step] == i) {
            ++length;
            ++step;
        }
        lengths[i] = static_cast<uint8_t>(length);
    }
}

std::unique_ptr<Decoder> MakeLhaDecoder(std::string_view tag) {
    // Only a five-character tag framed by dashes is looked at, and the three letters inside must
    // match exactly, case included.
    if (tag.size() != 5 || tag[0] != '-' || tag[4] != '-') return nullptr;
    const std::string_view id = tag.substr(1, 3);
    if (id == "lh0" || id == "lz4" || id == "pm0") return std::make_unique<StoredDecoder>();
    if (id == "lh1") return std::make_unique<DynamicHuffmanDecoder>(false);
    if (id == "lh2") return std::make_unique<DynamicHuffmanDecoder>(true);
    if (id == "lh3") return std::make_unique<Lh3Decoder>();
    if (id == "lh4") return std::make_unique<StaticHuffmanDecoder>(kLh4Params);
    if (id == "lh5") return std::make_unique<StaticHuffmanDecoder>(kLh5Params);
    if (id == "lh6") return std::make_unique<StaticHuffmanDecoder>(kLh6Params);
    if (id == "lh7") return std::make_unique<StaticHuffmanDecoder>(kLh7Params);
    if (id == "lhx") return std::make_unique<StaticHuffmanDecoder>(kLhxParams);
    if (id == "lzs") return std::make_unique<LarcDecoder>(false);
    if (id == "lz5") return std::make_unique<LarcDecoder>(true);
    return nullptr;
}

}  // namespace norvane::engine::lzh
