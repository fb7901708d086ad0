// A value in the unary-prefixed form: up to (stop - start) 1 bits, each adding the next power of
// two from 2^start on; then as many plain bits as the prefix reached (start plus the ones read).
#include "engine/formats/arj/arj_fast.h"

#include "engine/lzh/lzh_tables.h"

namespace norvane::engine::arj {
namespace {

constexpr unsigned kWindowBits = 15;  // distances stay below 15,872
constexpr unsigned kMinMatch = 3;

uint32_t prefixedValue(BitInput& in, unsigned start, unsigned stop) {
    uint32_t base = 0, step = 1u << start;
    unsigned width = start;
    while (width < stop && in.take(1)) {
        base += step;
        step <<= 1;
        ++width;
    }
    return base + (width ? in.take(width) : 0);
}

}  // namespace

FastDecoder::FastDecoder() : window_(size_t{1} << kWindowBits) {}

DecodeStatus FastDecoder::decode(ByteSource& source, uint64_t size, DataSink& out) {
    BitInput in(source);
    window_.startEntry(size, false, out);
    while (window_.remaining() > 0) {
        in.refill();
        const uint32_t lengthCode = prefixedValue(in, 0, 7);
        if (lengthCode == 0) {
            window_.put(static_cast<uint8_t>(in.take(8)));
        } else {
            const uint32_t distance = prefixedValue(in, 9, 13) + 1;
            window_.copy(distance, lengthCode - 1 + kMinMatch);
        }
        if (const DecodeStatus s = lzh::inputStatus(in); s != DecodeStatus::Ok) return s;
        if (!window_.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window_.flush()) return DecodeStatus::Stopped;
    return lzh::endStatus(in);
}

}  // namespace norvane::engine::arj
