// Reduce decoding in its two layers: the follower-set layer turns bits into bytes, the run layer
// turns DLE escapes in those bytes into copies from the window.
#include "engine/methods/unreduce.h"

#include <array>
#include <memory>

#include "engine/methods/bit_input.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine {
namespace {

constexpr uint8_t kDle = 144;
constexpr unsigned kMaxFollowers = 32;

// The bits that index a follower set of n bytes: enough for n - 1, and never fewer than one.
unsigned indexBits(unsigned n) {
    unsigned bits = 1;
    while ((1u << bits) < n) ++bits;
    return bits;
}

struct FollowerSets {
    std::array<std::array<uint8_t, kMaxFollowers>, 256> bytes{};
    std::array<uint8_t, 256> count{};
};

// The sets are stored last byte first, each as a 6-bit count and that many bytes.
bool readFollowerSets(LsbBitInput& in, FollowerSets* sets) {
    for (int j = 255; j >= 0; --j) {
        in.refill();
        const unsigned n = in.take(6);
        if (n > kMaxFollowers) return false;
        sets->count[j] = static_cast<uint8_t>(n);
        for (unsigned k = 0; k < n; ++k) sets->bytes[j][k] = in.byte();
    }
    return true;
}

}  // namespace

DecodeStatus unreduce(ByteSource& source, DataSink& out, uint64_t unpackedSize, int factor) {
    if (factor < 1 || factor > 4) return DecodeStatus::Corrupt;
    LsbBitInput in(source);
    auto sets = std::make_unique<FollowerSets>();
    if (!readFollowerSets(in, sets.get())) return DecodeStatus::Corrupt;

    // A run's first byte V holds the length in its low bits and the distance's high bits above.
    const unsigned lengthBits = 8 - static_cast<unsigned>(factor);
    const unsigned lengthMask = (1u << lengthBits) - 1;
    LzWindow window(1u << 14);  // distances reach 4096, runs 385 bytes
    window.startEntry(unpackedSize, false, out);
    enum { kLiteral, kRunStart, kLengthByte, kDistanceByte } state = kLiteral;
    uint8_t last = 0;
    unsigned v = 0, length = 0;
    while (window.remaining() > 0) {
        in.refill();
        if (in.exhausted()) return in.readError() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        const unsigned followers = sets->count[last];
        uint8_t c;
        if (followers == 0 || in.take(1)) {
            c = in.byte();
        } else {
            const unsigned index = in.take(indexBits(followers));
            if (index >= followers) return DecodeStatus::Corrupt;
            c = sets->bytes[last][index];
        }
        last = c;

        switch (state) {
            case kLiteral:
                if (c == kDle) state = kRunStart;
                else window.put(c);
                break;
            case kRunStart:
                if (c == 0) {  // an escaped DLE
                    window.put(kDle);
                    state = kLiteral;
                } else {
                    v = c;
                    length = v & lengthMask;
                    state = length == lengthMask ? kLengthByte : kDistanceByte;
                }
                break;
            case kLengthByte:
                length += c;
                state = kDistanceByte;
                break;
            case kDistanceByte:
                window.copy(((v >> lengthBits) << 8) + c + 1, length + 3);
                state = kLiteral;
                break;
        }
        if (!window.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window.flush()) return DecodeStatus::Stopped;
    return in.overrun() ? DecodeStatus::Truncated : DecodeStatus::Ok;
}

}  // namespace norvane::engine
