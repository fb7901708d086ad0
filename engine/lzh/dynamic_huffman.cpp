// -lh1- and -lh2-. Symbols 0-255 are literals; from 256 on a match of length symbol - 253. In
// -lh2- the last symbol takes 8 more bits, and the position tree gains a leaf for every further
// 64 bytes of output, until it covers the whole window.
#include "engine/lzh/dynamic_huffman.h"

namespace norvane::engine::lzh {
namespace {

constexpr unsigned kLh1Symbols = 314;  // literals and lengths 3 to 60
constexpr unsigned kLh2Symbols = 286;  // literals and lengths 3 to 32, the last one extended
constexpr unsigned kLh1WindowBits = 12, kLh2WindowBits = 13;
constexpr unsigned kLowPositionBits = 6;
constexpr unsigned kGrowthStep = 1u << kLowPositionBits;

}  // namespace

DynamicHuffmanDecoder::DynamicHuffmanDecoder(bool adaptivePositions)
    : adaptivePositions_(adaptivePositions),
      window_(size_t{1} << (adaptivePositions ? kLh2WindowBits : kLh1WindowBits)) {
    if (!adaptivePositions_) {
        static constexpr unsigned steps[] = {1, 4, 12, 24, 48};
        uint8_t lengths[64];
        fixedPositionLengths(3, steps, std::size(steps), lengths, std::size(lengths));
        fixedPositions_.build(lengths, std::size(lengths));
    }
}

DecodeStatus DynamicHuffmanDecoder::decode(ByteSource& source, uint64_t size, DataSink& out) {
    BitInput in(source);
    window_.startEntry(size, false, out);
    window_.presetHistory(' ');
    const unsigned windowSize = 1u << (adaptivePositions_ ? kLh2WindowBits : kLh1WindowBits);
    symbols_.startComplete(adaptivePositions_ ? kLh2Symbols : kLh1Symbols);
    if (adaptivePositions_) positions_.startGrowing(windowSize / kGrowthStep);
    uint64_t produced = 0;
    uint64_t nextGrowth = kGrowthStep;
    while (window_.remaining() > 0) {
        in.refill();
        unsigned symbol = symbols_.decode(in);
        if (symbol < 256) {
            window_.put(static_cast<uint8_t>(symbol));
            ++produced;
        } else {
            if (adaptivePositions_ && symbol == kLh2Symbols - 1) symbol += in.take(8);
            const uint32_t length = symbol - 253;
            unsigned high;
            if (adaptivePositions_) {
                while (produced > nextGrowth && nextGrowth < windowSize) {
                    positions_.addSymbol(static_cast<unsigned>(nextGrowth / kGrowthStep));
                    nextGrowth += kGrowthStep;
                }
                in.refill();
                high = positions_.decode(in);
            } else {
                high = fixedPositions_.decode(in);
            }
            const uint32_t distance = ((high << kLowPositionBits) | in.take(kLowPositionBits)) + 1;
            window_.copy(distance, length);
            produced += length;
        }
        if (const DecodeStatus s = inputStatus(in); s != DecodeStatus::Ok) return s;
        if (!window_.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window_.flush()) return DecodeStatus::Stopped;
    return endStatus(in);
}

}  // namespace norvane::engine::lzh
