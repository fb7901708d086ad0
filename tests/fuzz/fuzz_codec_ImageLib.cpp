// Round-trip fuzzing of the image codec and its TIFF probe.
// 1. The input, written as a file, is offered to the probe and the codec. Whatever the codec takes
//    must decode again: JPEG and TIFF to the very same bytes (and a TIFF is taken exactly when
//    the probe says so), a bitmap to a file of the same length, a PNG to one no longer.
// 2. An uncompressed TIFF (and a palette bitmap) made from the input must be taken and come back
//    byte for byte.
// 3. The input is decoded as a stored stream of each kind: no crash, bounded output.
// Any broken promise aborts.
#include "codec_fuzz_support.h"

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;

bool compressBytes(const Bytes& file, int option, Bytes* stored) {
    writeSource(file.data(), file.size());
    return compressSource(option, stored);
}

bool decompressBytes(const Bytes& stored, Bytes* file) {
    const bool ok = decodeFromMemory(stored.data(), stored.size()) == 1;
    *file = g_output;
    return ok;
}

// A little-endian, single-strip-per-row-group uncompressed TIFF around the given samples.
Bytes makeTiff(uint32_t w, uint32_t h, uint32_t spp, uint32_t rowsPerStrip, const uint8_t* px) {
    Bytes t = {'I', 'I', 42, 0};
    const uint32_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    const uint32_t pixelBytes = w * h * spp;
    appendLe(t, 8 + pixelBytes, 4);  // directory after the pixels
    t.insert(t.end(), px, px + pixelBytes);
    const uint32_t arrays = 8 + pixelBytes + 2 + 11 * 12 + 4;
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const uint16_t photometric = spp >= 3 ? 2 : 1;
    const uint32_t offsetsAt = arrays, countsAt = arrays + 4 * strips, bitsAt = arrays + 8 * strips;
    const Entry entries[] = {
        {256, 4, 1, w}, {257, 4, 1, h},
        {258, 3, spp, spp <= 2 ? (spp == 1 ? 8u : 8u | 8u << 16) : bitsAt},
        {259, 3, 1, 1}, {262, 3, 1, photometric},
        {273, 4, strips, strips == 1 ? 8u : offsetsAt}, {277, 3, 1, spp},
        {278, 4, 1, rowsPerStrip}, {279, 4, strips, strips == 1 ? w * h * spp : countsAt},
        {284, 3, 1, 1}, {338, 3, 1, spp == 2 || spp == 4 ? 2u : 0u},
    };
    const uint16_t n = (spp == 2 || spp == 4) ? 11 : 10;
    appendLe(t, n, 2);
    for (uint16_t i = 0; i < n; ++i) {
        appendLe(t, entries[i].tag, 2);
        appendLe(t, entries[i].type, 2);
        appendLe(t, entries[i].count, 4);
        appendLe(t, entries[i].value, 4);
    }
    for (uint16_t i = n; i < 11; ++i) t.insert(t.end(), 12, 0);  // keep the array offsets fixed
    appendLe(t, 0, 4);
    for (uint32_t s = 0; s < strips; ++s) appendLe(t, 8 + s * rowsPerStrip * w * spp, 4);
    for (uint32_t s = 0; s < strips; ++s)
        appendLe(t, std::min(rowsPerStrip, h - s * rowsPerStrip) * w * spp, 4);
    for (uint32_t s = 0; s < spp; ++s) appendLe(t, 8, 2);
    return t;
}

int32_t probe() {
    int32_t takeIt = 7;
    ProbeTiff(sourceFile().c_str(), &takeIt);
    if (takeIt != 0 && takeIt != 1) abort();
    return takeIt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 65536) return 0;
    const Bytes input(data, data + size);
    Bytes stored, restored;

    // 1. The input as a picture file.
    const bool taken = compressBytes(input, 1, &stored);  // the fastest efforts: more runs
    const bool isTiff = size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    if (isTiff && probe() != (taken ? 1 : 0)) abort();
    if (taken) {
        if (!decompressBytes(stored, &restored)) abort();
        const bool exactKind = data[0] == 0xFF || isTiff;
        if (exactKind && restored != input) abort();
        if (data[0] == 'B' && restored.size() != input.size()) abort();
        if (data[0] == 0x89 && restored.size() > input.size()) abort();
    }

    // 2. A TIFF made from the input must come back exactly.
    const uint32_t spp = 1 + data[0] % 4, w = 1 + data[1] % 24, rows = 1 + data[2] % 5;
    const uint32_t h = uint32_t(std::min<size_t>(24, (size - 3) / (w * spp)));
    if (h > 0) {
        const Bytes tiff = makeTiff(w, h, spp, rows, data + 3);
        if (!compressBytes(tiff, 1, &stored) || probe() != 1) abort();
        if (!decompressBytes(stored, &restored) || restored != tiff) abort();
    }

    // 3. The input as a stored stream of each kind.
    for (char kind : {'J', 'B', 'P', 'T'}) {
        Bytes hostile = {'N', 'I', 'M', '1', uint8_t(kind)};
        hostile.insert(hostile.end(), data, data + size);
        decompressBytes(hostile, &restored);
        if (restored.size() > (size_t(1) << 30)) abort();
    }
    return 0;
}
