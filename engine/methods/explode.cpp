// Implode decoding. The Shannon-Fano codes are assigned from the longest length down, each code
// sent first bit first into the least-significant-bit-first stream. For a complete set of
// lengths those codes are the bitwise complements of the canonical codes, so the stream is read
// through a view that reverses and inverts the look-ahead, and the shared canonical table decodes
// it. Incomplete or oversubscribed trees have no consistent codes and count as corrupt.
#include "engine/methods/explode.h"

#include <algorithm>

#include "engine/methods/bit_input.h"
#include "engine/methods/huffman_table.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine {
namespace {

uint32_t reverse16(uint32_t v) {
    v = ((v & 0x5555) << 1) | ((v >> 1) & 0x5555);
    v = ((v & 0x3333) << 2) | ((v >> 2) & 0x3333);
    v = ((v & 0x0F0F) << 4) | ((v >> 4) & 0x0F0F);
    return ((v & 0x00FF) << 8) | ((v >> 8) & 0x00FF);
}

// The implode stream as the canonical table reads it: the code's first bit as bit 15, inverted.
class ShannonFanoBits {
public:
    explicit ShannonFanoBits(LsbBitInput& in) : in_(in) {}
    uint32_t peek16() const { return ~reverse16(in_.peek16()) & 0xFFFF; }
    void skip(unsigned bits) { in_.skip(bits); }

private:
    LsbBitInput& in_;
};

// A tree is a byte count less one, then bytes of (values at this length - 1) << 4 | (length - 1),
// which must describe exactly `count` values.
bool readTree(LsbBitInput& in, size_t count, HuffmanTable* table) {
    uint8_t lengths[256];
    in.refill();
    const unsigned bytes = in.byte() + 1u;
    size_t filled = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        if ((i & 31) == 0) in.refill();
        const uint8_t b = in.byte();
        const size_t run = (b >> 4) + 1u;
        if (filled + run > count) return false;
        std::fill_n(lengths + filled, run, static_cast<uint8_t>((b & 0x0F) + 1));
        filled += run;
    }
    if (filled != count || in.exhausted()) return false;
    table->build(lengths, count);
    return table->complete();
}

}  // namespace

DecodeStatus explode(ByteSource& source, DataSink& out, uint64_t unpackedSize, bool bigWindow, bool literalTree) {
    LsbBitInput in(source);
    HuffmanTable literals, lengths, distances;
    if ((literalTree && !readTree(in, 256, &literals)) || !readTree(in, 64, &lengths) ||
        !readTree(in, 64, &distances))
        return in.readError() ? DecodeStatus::ReadError : in.exhausted() ? DecodeStatus::Truncated : DecodeStatus::Corrupt;

    ShannonFanoBits codes(in);
    const unsigned lowDistanceBits = bigWindow ? 7 : 6;
    const unsigned minMatch = literalTree ? 3 : 2;
    LzWindow window(1u << 14);  // distances reach 8192, matches 321 bytes
    window.startEntry(unpackedSize, false, out);
    while (window.remaining() > 0) {
        in.refill();
        if (in.exhausted()) return in.readError() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        if (in.take(1)) {
            window.put(literalTree ? static_cast<uint8_t>(literals.decode(codes)) : in.byte());
        } else {
            const unsigned low = in.take(lowDistanceBits);
            const unsigned distance = (distances.decode(codes) << lowDistanceBits) | low;
            const unsigned symbol = lengths.decode(codes);
            unsigned length = symbol + minMatch;
            if (symbol == 63) length += in.byte();
            window.copy(distance + 1, length);
        }
        if (!window.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window.flush()) return DecodeStatus::Stopped;
    return in.overrun() ? DecodeStatus::Truncated : DecodeStatus::Ok;
}

}  // namespace norvane::engine
