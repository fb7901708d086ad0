// Bit prediction over the sorted block (see sorted_model.h).
#include "codecs/bwt/sorted_model.h"

#include "codecs/support/logistic.h"

#include <vector>

namespace norvane::bwt {
namespace {

using codec::Mixer;
using codec::stretch;

// The pair table holds 2^22 counters.
constexpr int kHashBits = 22;

struct Counter {
    uint16_t p = 32768;
    // p is the chance of a 1 in 16 bits and moves 1/2^rate of the way toward 65535 or 0. From
    // 32768 with a 1 at rate 4: 32768 + 2047 = 34815.
    void update(int bit, int rate) {
        if (bit)
            p = uint16_t(p + ((65535 - p) >> rate));
        else
            p = uint16_t(p - (p >> rate));
    }
};

}  // namespace

struct SortedModel::Impl {
    std::vector<Counter> fast = std::vector<Counter>(256 * 256);
    std::vector<Counter> slow = std::vector<Counter>(256 * 256);
    std::vector<Counter> pair = std::vector<Counter>(size_t(1) << kHashBits);
    // 512 mixers: one per partial-bit context, in two sets chosen by whether the last two bytes
    // were equal.
    std::vector<Mixer<4>> mixers = std::vector<Mixer<4>>(256 * 2);
    uint32_t c1 = 0, c2 = 0;

    template <class Coder, bool kDecode>
    int codeByte(Coder& rc, int byte) {
        int ctx = 1;
        // The multiplied hash of the last two bytes is cut to 14 bits, and the low 8 bits are left
        // free for ctx.
        const uint32_t pairBase = ((c2 << 8 | c1) * 2654435761u) >> (32 - kHashBits + 8) << 8;
        const int run = c1 == c2;
        for (int i = 7; i >= 0; --i) {
            Counter& f = fast[c1 << 8 | uint32_t(ctx)];
            Counter& s = slow[c1 << 8 | uint32_t(ctx)];
            Counter& q = pair[(pairBase + uint32_t(ctx)) & ((1u << kHashBits) - 1)];
            // Counters are reduced to 12 bits for stretch. The constant 256 gives the mixer a bias
            // input.
            int in[4] = {stretch(f.p >> 4), stretch(s.p >> 4), stretch(q.p >> 4), 256};
            Mixer<4>& m = mixers[size_t(run) * 256 + size_t(ctx)];
            // The clamp keeps the coded chance away from 0 and 1, then scales it to 16 bits.
            const uint32_t p = uint32_t(std::clamp(m.mix(in), 1, 4095)) << 4;
            int bit;
            if constexpr (kDecode) {
                bit = rc.decodeBit(p);
            } else {
                bit = (byte >> i) & 1;
                rc.encodeBit(p, bit);
            }
            // The encoder and decoder make these updates in the same order, so their models stay
            // equal.
            m.update(in, bit);
            f.update(bit, 4);
            s.update(bit, 7);
            q.update(bit, 5);
            ctx = ctx << 1 | bit;
        }
        const int value = ctx & 0xFF;
        c2 = c1;
        c1 = uint32_t(value);
        return value;
    }
};

SortedModel::SortedModel() : impl_(std::make_unique<Impl>()) {}
SortedModel::~SortedModel() = default;

bool SortedModel::encode(const uint8_t* data, size_t n, codec::RangeEncoder& rc,
                         const std::function<bool(size_t)>& progress) {
    for (size_t i = 0; i < n; ++i) {
        impl_->codeByte<codec::RangeEncoder, false>(rc, data[i]);
        if (progress && (i + 1) % 4096 == 0 && !progress(i + 1)) return false;
    }
    return true;
}

bool SortedModel::decode(codec::RangeDecoder& rc, uint8_t* out, size_t n, const std::function<bool(size_t)>& progress) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(impl_->codeByte<codec::RangeDecoder, true>(rc, 0));
        // A damaged stream is caught after each byte rather than at the end.
        if (rc.damaged()) return false;
        if (progress && (i + 1) % 4096 == 0 && !progress(i + 1)) return false;
    }
    return true;
}

}  // namespace norvane::bwt
