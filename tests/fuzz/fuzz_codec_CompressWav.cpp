// Round-trip fuzzing of the wave codec. The input picks a sample layout and gives the sound bytes
// of a canonical wave file: it must be taken and come back byte for byte after the host's header
// fix, or the target aborts. The input is also decoded as a stored stream, which must fail or
// succeed without crashing and never yield more than its wave header announces.
#include "norvane/codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> g_out;

int32_t NORVANE_STDCALL collect(intptr_t, DLL_CALLBACK_STRUCT* c) {
    if (c->length > 0) g_out.insert(g_out.end(), c->chunk, c->chunk + c->length);
    return 1;
}

void putLe(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_wav_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

void decodeStored(const uint8_t* data, size_t size) {
    g_out.clear();
    DECOMPRESS_PARA_STRUCT para{};
    para.name = "fuzz.wav";
    para.level = 2;
    para.packedSize = int32_t(size);
    para.data = data;
    DeCompressFile(&para, collect);
    // header + announced data + header: the data length sits at offset 4 + 40 of the stream
    if (size >= 48) {
        uint32_t dataBytes;
        std::memcpy(&dataBytes, data + 44, 4);
        if (g_out.size() > uint64_t(dataBytes) + 88) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    decodeStored(data, size);

    static const uint16_t kBits[] = {8, 16, 24};
    static const uint32_t kRates[] = {8000, 44100, 96000, 1, 700001};
    const uint16_t channels = uint16_t(1 + data[0] % 8);
    const uint16_t bits = kBits[data[1] % 3];
    const uint32_t rate = kRates[data[2] % 5];
    const int option = 1 + data[3] % 4;
    const uint32_t align = channels * (bits / 8);
    const uint32_t dataBytes = uint32_t(size - 4);
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F'};
    putLe(wave, 36 + dataBytes, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wave, 16, 4);
    putLe(wave, 1, 2);
    putLe(wave, channels, 2);
    putLe(wave, rate, 4);
    putLe(wave, rate * align, 4);
    putLe(wave, align, 2);
    putLe(wave, bits, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    putLe(wave, dataBytes, 4);
    wave.insert(wave.end(), data + 4, data + size);

    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) abort();
    std::fwrite(wave.data(), 1, wave.size(), f);
    std::fclose(f);

    g_out.clear();
    COMPRESS_PARA_STRUCT cp{};
    cp.sourcePath = scratchPath().c_str();
    cp.option = uint8_t(option);
    cp.extra = "";
    const bool taken = (CompressFile(&cp, collect) & 0xFFFF) != 0;
    if (taken != (dataBytes >= align)) abort();  // every canonical file with a whole frame
    if (!taken) return 0;
    const std::vector<uint8_t> stored = g_out;

    g_out.clear();
    DECOMPRESS_PARA_STRUCT dp{};
    dp.name = "fuzz.wav";
    dp.level = 2;
    dp.packedSize = int32_t(stored.size());
    dp.data = stored.data();
    if (DeCompressFile(&dp, collect) != 1 || g_out.size() != wave.size() + 44) abort();
    std::vector<uint8_t> fixed(g_out.end() - 44, g_out.end());
    fixed.insert(fixed.end(), g_out.begin() + 44, g_out.end() - 44);
    if (fixed != wave) abort();
    return 0;
}
