// Predictor cascade, error coding and frame matching of the wave codec (see sound_model.h).
#include "codecs/wave/sound_model.h"

#include "codecs/support/range_coder.h"

#include <algorithm>
#include <cstring>

namespace norvane::wave {
namespace {

using codec::RangeDecoder;
using codec::RangeEncoder;

// These bounds keep every product within int64: a weight of at most 2^28 times a history value
// below 2^23 is under 2^51, and 32 such terms stay under 2^56.
constexpr int64_t kMaxPrediction = int64_t(1) << 27;
constexpr int64_t kMaxHistory = (int64_t(1) << 23) - 1;
constexpr int64_t kMaxWeight = int64_t(1) << 28;

int64_t clampTo(int64_t v, int64_t bound) { return std::clamp(v, -bound, bound); }

// An adaptive probability of a 1, in 1/65536.
struct Bit {
    // Starts at even odds, 32768 of 65536.
    uint16_t p = 32768;
    // The coder never gets a certain outcome: the probability is held within 32..65504.
    uint32_t get() const { return std::clamp<uint32_t>(p, 32, 65536 - 32); }
    // Moves p 1/2^rate of the way toward 65535 or 0; with rate 5, a 1 from 32768 gives 32768 +
    // (32767 >> 5) = 33791.
    void update(int bit, int rate) {
        if (bit)
            p = uint16_t(p + ((65535 - p) >> rate));
        else
            p = uint16_t(p - (p >> rate));
    }
};

// Normalised LMS: predicts the next input from the last `order` ones, weights in 1/2^20.
class NlmsFilter {
public:
    // The history has room for kBlock entries beyond the window, so it slides that many times
    // before one memmove; end_ starts at order, so the first window is all zeros.
    NlmsFilter(int order, int rate) : order_(order), rate_(rate), weight_(size_t(order), 0), history_(size_t(order) + kBlock, 0), end_(size_t(order)) {}

    int64_t predict() const {
        // The window is history_[end_ - order, end_), oldest first.
        const int32_t* h = &history_[end_ - size_t(order_)];
        int64_t dot = 0;
        for (int i = 0; i < order_; ++i) dot += int64_t(weight_[size_t(i)]) * h[i];
        return clampTo(dot / (int64_t(1) << 20), kMaxPrediction);
    }

    // error: what the prediction missed; input: the value it predicted.
    void update(int64_t error, int64_t input) {
        const int32_t* h = &history_[end_ - size_t(order_)];
        // The step is normalised by the window's energy norm_. The floor of 256 + 16·order keeps
        // quiet passages from giving huge steps.
        const int64_t step = clampTo(error, int64_t(1) << 24) * rate_ * 4096 / (norm_ + 256 + int64_t(order_) * 16);
        for (int i = 0; i < order_; ++i) {
            // Each weight's change is bounded to 2^24 and the weight itself to kMaxWeight.
            const int64_t w = weight_[size_t(i)] + clampTo(step * h[i] / 16, int64_t(1) << 24);
            weight_[size_t(i)] = int32_t(clampTo(w, kMaxWeight));
        }
        // After the append below, the window drops h[0], so its square leaves norm_, which stays
        // the sum of squares of the window.
        const int64_t oldest = h[0];
        norm_ -= oldest * oldest;
        // The buffer is full: the newest order - 1 values move to the front before the append.
        // This happens once per kBlock updates.
        if (end_ == history_.size()) {
            std::memmove(history_.data(), &history_[end_ - size_t(order_)], size_t(order_) * sizeof(int32_t));
            end_ = size_t(order_);
        }
        // norm_ adds the clamped value, so it matches what the window actually holds.
        const int32_t x = int32_t(clampTo(input, kMaxHistory));
        history_[end_++] = x;
        norm_ += int64_t(x) * x;
    }

private:
    static constexpr size_t kBlock = 4096;
    int order_;
    int rate_;
    std::vector<int32_t> weight_;
    std::vector<int32_t> history_;
    size_t end_;
    int64_t norm_ = 0;
};

// Sign-sign LMS over the last 16 inputs, weights in 1/4096.
class SignLmsFilter {
public:
    // history_[0] is the newest input.
    int64_t predict() const {
        int64_t dot = 0;
        for (int i = 0; i < kOrder; ++i) dot += int64_t(weight_[i]) * history_[i];
        return clampTo(dot / 4096, kMaxPrediction);
    }
    void update(int64_t error, int64_t input) {
        // Only signs count: each weight moves by 16/4096 toward agreement of the error's sign and
        // its input's sign, bounded to 2^20.
        const int s = (error > 0) - (error < 0);
        for (int i = 0; i < kOrder; ++i) {
            const int h = (history_[i] > 0) - (history_[i] < 0);
            weight_[i] = int32_t(clampTo(weight_[i] + s * h * 16, int64_t(1) << 20));
        }
        // Shifts the history so the new input lands at index 0.
        std::memmove(history_ + 1, history_, (kOrder - 1) * sizeof(int32_t));
        history_[0] = int32_t(clampTo(input, kMaxHistory));
    }

private:
    static constexpr int kOrder = 16;
    int32_t weight_[kOrder] = {};
    int32_t history_[kOrder] = {};
};

// The final errors: a zig-zag folded value split into a unary part above a scale that follows
// the running mean, coded with adaptive decisions, and the bits below it.
class ErrorCoder {
public:
    template <class Coder, bool kDecode>
    bool code(Coder& rc, int64_t* error) {
        // k is the smallest value with 2^(k+4) > mean_, at most 30; with the initial mean_ of 256
        // it is 5.
        int k = 0;
        while (k < 30 && (int64_t(1) << (k + 4)) <= mean_) ++k;
        uint64_t u = 0;
        // Zig-zag folding: 0, -1, 1, -2 become 0, 1, 2, 3.
        if constexpr (!kDecode) u = *error >= 0 ? uint64_t(*error) * 2 : uint64_t(-*error) * 2 - 1;
        const uint64_t q = u >> k;
        bool escaped = false;
        uint64_t unary = 0;
        // The quotient is sent as that many 1 decisions and a closing 0. Each decision is modelled
        // per k and per position, and positions from 23 on share one model. After 40 ones the
        // escape takes over without a closing 0.
        for (int j = 0;; ++j) {
            if (j == kMaxUnary) {
                escaped = true;
                break;
            }
            Bit& b = unary_[k][std::min(j, kUnaryContexts - 1)];
            int more;
            if constexpr (kDecode) {
                more = rc.decodeBit(b.get());
            } else {
                more = q > uint64_t(j);
                rc.encodeBit(b.get(), more);
            }
            b.update(more, 5);
            if (!more) break;
            ++unary;
        }
        // On escape, u is sent as 32 bits at even odds. The decoder's u is still 0 here, so these
        // bits alone make it.
        if (escaped) {
            for (int i = 31; i >= 0; --i) {
                if constexpr (kDecode)
                    u |= uint64_t(rc.decodeBit(32768)) << i;
                else
                    rc.encodeBit(32768, int(u >> i) & 1);
            }
        } else if (k > 0) {
            // Of the k bits below the quotient, only the highest has an adaptive model (one per
            // k); the others go at even odds.
            uint64_t low = 0;
            Bit& top = low_[k];
            int bit;
            if constexpr (kDecode) {
                bit = rc.decodeBit(top.get());
            } else {
                bit = int(u >> (k - 1)) & 1;
                rc.encodeBit(top.get(), bit);
            }
            top.update(bit, 5);
            low = uint64_t(bit) << (k - 1);
            for (int i = k - 2; i >= 0; --i) {
                if constexpr (kDecode)
                    low |= uint64_t(rc.decodeBit(32768)) << i;
                else
                    rc.encodeBit(32768, int(u >> i) & 1);
            }
            if constexpr (kDecode) u = (unary << k) | low;
        } else if constexpr (kDecode) {
            u = unary;
        }
        if constexpr (kDecode) {
            // Without escape a decoder can build values up to about 40·2^30. A u of 2^32 or more
            // means damaged data.
            if (u >= (uint64_t(1) << 32)) return false;
            *error = (u & 1) ? -int64_t((u + 1) / 2) : int64_t(u / 2);
        }
        // mean_ tracks 16 times the running mean of u, moving 1/16 of the way: 256 with u = 100
        // becomes 256 + (1600 - 256) / 16 = 340.
        mean_ += (int64_t(u) * 16 - mean_) / 16;
        return true;
    }

private:
    static constexpr int kMaxUnary = 40;
    static constexpr int kUnaryContexts = 24;
    int64_t mean_ = 256;
    // One row per possible k, 0..30.
    Bit unary_[31][kUnaryContexts];
    Bit low_[31];
};

// Each channel has its own predictors and error statistics.
struct ChannelCascade {
    NlmsFilter shortFilter{8, 32};
    NlmsFilter longFilter{32, 8};
    SignLmsFilter lastFilter;
    ErrorCoder errors;
};

constexpr int kMatchFrames = 4;
constexpr int kHashBits = 18;

}  // namespace

struct SoundModel::Impl {
    // The ring holds every frame of the sound, but at least kMatchFrames + 1 and at most 2^24
    // samples in all.
    explicit Impl(const PcmLayout& l)
        : channels(int(l.channels)), bits(int(l.bitsPerSample)), cascades(l.channels) {
        const uint64_t perChannel = (uint64_t(1) << 24) / l.channels;
        window = size_t(std::clamp<uint64_t>(l.frames(), kMatchFrames + 1, perChannel));
        ring.assign(window * l.channels, 0);
        // A table entry below kMatchFrames, including the initial 0, is never taken as a match.
        table.assign(size_t(1) << kHashBits, 0);
    }

    const int32_t* ringFrame(uint64_t t) const { return &ring[size_t(t % window) * size_t(channels)]; }
    // Frame t - back, for 1 <= back <= kMatchFrames (the window is longer), without a division.
    int32_t* recentFrame(size_t back) {
        // slot is where the next frame goes, so back = 1 is the frame just stored.
        return &ring[(slot >= back ? slot - back : slot + window - back) * size_t(channels)];
    }
    static bool sameFrame(const int32_t* a, const int32_t* b, int n) { return std::equal(a, a + n, b); }

    int channels;
    int bits;
    std::vector<ChannelCascade> cascades;
    // Frame matching: the last `window` frames, and where each 4-frame pattern was last seen.
    size_t window;
    std::vector<int32_t> ring;
    std::vector<uint32_t> table;
    uint64_t t = 0;           // frames coded so far
    size_t slot = 0;          // t % window: where frame t goes in the ring
    uint64_t matchAt = 0;     // the frame the match predicts next
    int matchLength = 0;      // 0: no match
    // Indexed by the match's length, capped at 31.
    Bit matchBits[32];
};

SoundModel::SoundModel(const PcmLayout& layout) : impl_(std::make_unique<Impl>(layout)) {}
SoundModel::~SoundModel() = default;

template <class Coder, bool kDecode>
bool SoundModel::code(Coder& rc, int32_t* frame) {
    Impl& m = *impl_;
    const int n = m.channels;
    const bool stereo = n == 2;

    bool repeated = false;
    // While a match is live, one decision tells whether this frame equals the frame the match
    // predicts; the decoder copies it when it does.
    if (m.matchLength > 0) {
        const int32_t* predicted = m.ringFrame(m.matchAt);
        Bit& b = m.matchBits[std::min(m.matchLength, 31)];
        if constexpr (kDecode) {
            repeated = rc.decodeBit(b.get());
            if (repeated) std::memcpy(frame, predicted, size_t(n) * sizeof(int32_t));
        } else {
            repeated = Impl::sameFrame(frame, predicted, n);
            rc.encodeBit(b.get(), repeated);
        }
        b.update(repeated, 4);
    }

    // The coded values: mid and side for stereo.
    int64_t value[8];
    // Mid is floor((L + R) / 2) and side is L - R: L = 5, R = 2 gives mid 3, side 3.
    const auto toCoded = [&] {
        if (stereo) {
            value[0] = (int64_t(frame[0]) + frame[1]) >> 1;
            value[1] = int64_t(frame[0]) - frame[1];
        } else {
            for (int c = 0; c < n; ++c) value[c] = frame[c];
        }
    };
    // The decoder converts only a copied frame, so every channel's predictors still learn from the
    // true values.
    if (!kDecode || repeated) toCoded();

    // The signed sample range, e.g. -32768..32767 for 16 bits.
    const int64_t lowest = -(int64_t(1) << (m.bits - 1)), highest = (int64_t(1) << (m.bits - 1)) - 1;
    for (int c = 0; c < n; ++c) {
        ChannelCascade& k = m.cascades[size_t(c)];
        const int64_t pa = k.shortFilter.predict(), pb = k.longFilter.predict(), pc = k.lastFilter.predict();
        int64_t ea, eb, ec;
        if (!kDecode || repeated) {
            ea = value[c] - pa;
            eb = ea - pb;
            ec = eb - pc;
            // A repeated frame codes no error, but the filters below still update, so encoder and
            // decoder stay in step.
            if (!repeated) k.errors.code<Coder, kDecode>(rc, &ec);
        } else {
            if (!k.errors.code<Coder, kDecode>(rc, &ec)) return false;
            eb = ec + pc;
            ea = eb + pb;
            value[c] = ea + pa;
            // The coded value of a real frame stays within the sample range (side: the range's width).
            const bool side = stereo && c == 1;
            // Side can span the range's width: -65535..65535 for 16 bits.
            if (value[c] < (side ? lowest - highest : lowest) || value[c] > (side ? highest - lowest : highest))
                return false;
        }
        // Each stage learns from its own miss, in the reverse order of the prediction.
        k.lastFilter.update(ec, eb);
        k.longFilter.update(eb, ea);
        k.shortFilter.update(ea, value[c]);
    }

    if (kDecode && !repeated) {
        if (stereo) {
            // L + R has the same parity as side, so it is rebuilt as 2·mid + (side & 1). Mid 3,
            // side 3: sum 7, left (7 + 3) >> 1 = 5, right (7 - 3) >> 1 = 2.
            const int64_t sum = value[0] * 2 + (value[1] & 1);
            const int64_t left = (sum + value[1]) >> 1, right = (sum - value[1]) >> 1;
            // A frame outside the sample range can only come from damaged data.
            if (left < lowest || left > highest || right < lowest || right > highest) return false;
            frame[0] = int32_t(left);
            frame[1] = int32_t(right);
        } else {
            for (int c = 0; c < n; ++c) frame[c] = int32_t(value[c]);
        }
    }

    // Remember the frame and follow or look for a repetition.
    std::copy(frame, frame + n, &m.ring[m.slot * size_t(n)]);
    ++m.t;
    m.slot = m.slot + 1 == m.window ? 0 : m.slot + 1;
    // A hit extends the match by one frame; a miss ends it.
    if (repeated) {
        ++m.matchAt;
        m.matchLength = std::min(m.matchLength + 1, 1 << 20);
    } else {
        m.matchLength = 0;
    }
    // The hash covers the last kMatchFrames frames, including the one just stored, and its top
    // kHashBits bits index the table.
    if (m.t >= uint64_t(kMatchFrames)) {
        uint32_t h = 0;
        for (int back = 1; back <= kMatchFrames; ++back) {
            const int32_t* f = m.recentFrame(size_t(back));
            for (int c = 0; c < n; ++c) h = (h + uint32_t(f[c])) * 2654435761u;
        }
        h >>= 32 - kHashBits;
        const uint64_t candidate = m.table[h];
        // A new match is sought only when none is live. The candidate needs kMatchFrames frames
        // before it, and both it and those frames must still be in the ring. Hashes collide, so
        // the frames are compared.
        if (m.matchLength == 0 && candidate >= uint64_t(kMatchFrames) && m.t - candidate < m.window - kMatchFrames) {
            bool same = true;
            for (int back = 1; back <= kMatchFrames && same; ++back)
                same = Impl::sameFrame(m.ringFrame(candidate - uint64_t(back)), m.recentFrame(size_t(back)), n);
            if (same) {
                // The frame that followed this pattern last time predicts the next one.
                m.matchAt = candidate;
                m.matchLength = 1;
            }
        }
        // Records where the frame after the current pattern will be, even while a match is live.
        m.table[h] = uint32_t(m.t);
    }
    return true;
}

// The two coder and direction pairings the codec uses.
template bool SoundModel::code<RangeEncoder, false>(RangeEncoder&, int32_t*);
template bool SoundModel::code<RangeDecoder, true>(RangeDecoder&, int32_t*);

}  // namespace norvane::wave
