// Samples and a repeat scan; together a small fraction of one LZMA2 pass.
#include "codecs/deflate/lzma2_trial.h"

#include "codecs/deflate/libdeflate_handle.h"
#include "codecs/deflate/lzma2_coder.h"

#include <cstring>
#include <vector>

namespace norvane::catchall {
namespace {

constexpr size_t kSample = 64 * 1024;
constexpr size_t kSamples = 4;
constexpr size_t kWindow = 32;          // the hashed span; anchors sit every kWindow bytes
constexpr size_t kDeflateReach = 32 * 1024;

const uint8_t* sampleAt(const uint8_t* data, size_t size, size_t i) {
    return data + (size - kSample) * i / (kSamples - 1);
}

size_t deflatedSamples(const uint8_t* data, size_t size) {
    const DeflateCompressor c = makeDeflateCompressor(12);
    if (!c) return 0;
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), kSample));
    size_t total = 0;
    for (size_t i = 0; i < kSamples; ++i) {
        const size_t n = libdeflate_deflate_compress(c.get(), sampleAt(data, size, i), kSample, out.data(), out.size());
        total += n == 0 ? kSample : n;
    }
    return total;
}

size_t lzma2Samples(const uint8_t* data, size_t size, int level) {
    size_t total = 0;
    for (size_t i = 0; i < kSamples; ++i) {
        const uint8_t* sample = sampleAt(data, size, i);
        std::vector<uint8_t> coded;
        size_t at = 0;
        const DataReader read = [&](uint8_t* buffer, size_t want) {
            std::memcpy(buffer, sample + at, want);
            at += want;
            return true;
        };
        total += encodeLzma2(kSample, BranchFilter::None, level, read, &coded) ? coded.size() : 0;
    }
    return total;
}

}  // namespace

double longRepeatShare(const uint8_t* data, size_t size) {
    if (size < 2 * kWindow) return 0;
    constexpr uint64_t kMul = 0x100000001B3ull;
    uint64_t top = 1;  // kMul^(kWindow-1): the weight of the byte leaving the window
    for (size_t i = 1; i < kWindow; ++i) top *= kMul;
    unsigned bits = 10;
    while ((size_t(1) << bits) < 2 * (size / kWindow)) ++bits;
    std::vector<uint32_t> anchors(size_t(1) << bits, 0);  // position + 1 of an anchored window
    const auto slot = [&](uint64_t hash) { return size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits)); };

    uint64_t hash = 0;
    for (size_t i = 0; i < kWindow; ++i) hash = hash * kMul + data[i];
    size_t repeated = 0;
    for (size_t i = 0;;) {
        const uint32_t seen = anchors[slot(hash)];
        const size_t next = i + kWindow;
        if (seen != 0 && i - (seen - 1) > kDeflateReach && std::memcmp(data + seen - 1, data + i, kWindow) == 0 &&
            next + kWindow <= size) {
            repeated += kWindow;  // counted once per window, then the hash starts afresh behind it
            hash = 0;
            for (size_t k = next; k < next + kWindow; ++k) hash = hash * kMul + data[k];
            // the skipped anchors stay unset: their windows repeat what is already indexed
            i = next;
            continue;
        }
        if (i % kWindow == 0) anchors[slot(hash)] = uint32_t(i + 1);
        if (i + kWindow >= size) break;
        hash = (hash - data[i] * top) * kMul + data[i + kWindow];
        ++i;
    }
    return double(repeated) / double(size);
}

bool lzma2MayWin(const uint8_t* data, size_t size, int level) {
    if (size < kSamples * kSample || size > UINT32_MAX) return true;
    const size_t deflated = deflatedSamples(data, size);
    if (deflated * 2 < kSamples * kSample) return true;  // shrinks by half or more: LZMA2 wins there
    const double repeats = longRepeatShare(data, size);
    if (repeats >= 0.05) return true;
    // Repeats cost LZMA2 next to nothing; the rest it codes as it coded the samples. It must
    // promise to come out at least 1 % smaller.
    const double lzma2Relative = double(lzma2Samples(data, size, level)) / double(deflated);
    return lzma2Relative * (1 - repeats) < 0.99;
}

}  // namespace norvane::catchall
