// Integer logistic arithmetic for the text model's binary decisions: squash and stretch between a
// 12-bit probability and its log-odds (1/256 nat steps), and a small mixer that learns how far to
// trust each of several estimates. Integer only, so every machine decodes the same way.
#pragma once

#include <algorithm>
#include <cstdint>

namespace norvane::codec {

// 4096 / (1 + e^-x) for x = -8, -7.5, ..., 8.
inline constexpr int kSquashPoints[33] = {1,    2,    4,    6,    10,   17,   27,   45,   74,
                                          120,  194,  311,  488,  747,  1102, 1546, 2048, 2550,
                                          2994, 3349, 3608, 3785, 3902, 3976, 4022, 4051, 4069,
                                          4079, 4086, 4090, 4092, 4094, 4095};

// Log-odds d (x = d / 256) -> probability in 1/4096, interpolated between the points above.
inline int squash(int d) {
    if (d > 2047) return 4095;
    if (d < -2047) return 1;
    const int w = d & 127;
    const int i = (d >> 7) + 16;
    return (kSquashPoints[i] * (128 - w) + kSquashPoints[i + 1] * w + 64) >> 7;
}

class StretchTable {
public:
    StretchTable() {
        // The inverse of squash: the smallest d whose squash reaches each probability.
        int p = 0;
        for (int d = -2047; d <= 2047; ++d) {
            const int s = squash(d);
            for (; p <= s; ++p) table_[p] = int16_t(d);
        }
        for (; p < 4096; ++p) table_[p] = 2047;
    }
    int operator()(int p12) const { return table_[p12]; }

private:
    int16_t table_[4096];
};
inline const StretchTable stretch;

// Mixes kInputs log-odds (the last one a constant bias) with weights learned online.
template <int kInputs>
struct Mixer {
    int32_t weight[kInputs];
    constexpr Mixer() : weight{} { weight[0] = 1 << 16; }

    // Returns a 12-bit probability; remembers it for update().
    int mix(const int* in) {
        int64_t dot = 0;
        for (int i = 0; i < kInputs; ++i) dot += int64_t(in[i]) * weight[i];
        p_ = squash(int(std::clamp<int64_t>(dot >> 16, -2047, 2047)));
        return p_;
    }
    void update(const int* in, int bit) {
        const int err = ((bit << 12) - p_) * 3;
        for (int i = 0; i < kInputs; ++i) weight[i] += (in[i] * err) >> 11;
    }

private:
    int p_ = 2048;
};

}  // namespace norvane::codec
