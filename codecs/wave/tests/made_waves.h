// Test support: canonical PCM wave files made in memory, with tones and noise that differ per
// channel and the extreme sample values, for the wave codec's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace norvane::testing {

inline void putLe(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct WaveSpec {
    uint16_t channels = 2;
    uint16_t bits = 16;
    uint32_t rate = 44100;
    uint32_t frames = 20000;
    uint32_t tail = 0;  // bytes after the last whole frame
};

// A canonical PCM wave file holding a few tones plus noise, different on every channel.
inline std::vector<uint8_t> makeWave(const WaveSpec& s) {
    const uint32_t align = s.channels * (s.bits / 8);
    const uint32_t data = s.frames * align + s.tail;
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    putLe(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(b, 16, 4);
    putLe(b, 1, 2);
    putLe(b, s.channels, 2);
    putLe(b, s.rate, 4);
    putLe(b, s.rate * align, 4);
    putLe(b, align, 2);
    putLe(b, s.bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    putLe(b, data, 4);
    std::mt19937 rng(s.channels * 1000 + s.bits);
    const double full = std::ldexp(1.0, s.bits - 1) - 1;
    for (uint32_t i = 0; i < s.frames; ++i)
        for (uint32_t c = 0; c < s.channels; ++c) {
            double v = 0.5 * std::sin(i * (0.01 + 0.003 * c)) + 0.2 * std::sin(i * 0.137);
            v += (int(rng() % 2001) - 1000) / 40000.0;
            int32_t q = int32_t(std::lround(v * full));
            if (i % 5000 == 0) q = (c % 2) ? int32_t(-full - 1) : int32_t(full);  // extremes
            if (s.bits == 8) q += 128;
            putLe(b, uint32_t(q), s.bits / 8);
        }
    for (uint32_t i = 0; i < s.tail; ++i) b.push_back(uint8_t(0xA5 + i));
    return b;
}

}  // namespace norvane::testing
