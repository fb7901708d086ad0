// Round-trip fuzzing of the wave codec. The input picks a sample layout and gives the sound bytes
// of a canonical wave file: it must be taken and come back byte for byte after the host's header
// fix, or the target aborts. The input is also decoded as a stored stream, which must fail or
// succeed without crashing and never yield more than its wave header announces.
#include "codec_fuzz_support.h"

namespace {

void decodeStored(const uint8_t* data, size_t size) {
    decodeFromMemory(data, size, "fuzz.wav");
    // header + announced data + header: the data length sits at offset 4 + 40 of the stream
    if (size >= 48) {
        uint32_t dataBytes;
        std::memcpy(&dataBytes, data + 44, 4);
        if (g_output.size() > uint64_t(dataBytes) + 88) abort();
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
    appendLe(wave, 36 + dataBytes, 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLe(wave, 16, 4);
    appendLe(wave, 1, 2);
    appendLe(wave, channels, 2);
    appendLe(wave, rate, 4);
    appendLe(wave, rate * align, 4);
    appendLe(wave, align, 2);
    appendLe(wave, bits, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    appendLe(wave, dataBytes, 4);
    wave.insert(wave.end(), data + 4, data + size);

    writeSource(wave.data(), wave.size());
    std::vector<uint8_t> stored;
    const bool taken = compressSource(option, &stored);
    if (taken != (dataBytes >= align)) abort();  // every canonical file with a whole frame
    if (!taken) return 0;
    if (decodeFromMemory(stored.data(), stored.size(), "fuzz.wav") != 1 ||
        g_output.size() != wave.size() + 44)
        abort();
    std::vector<uint8_t> fixed(g_output.end() - 44, g_output.end());
    fixed.insert(fixed.end(), g_output.begin() + 44, g_output.end() - 44);
    if (fixed != wave) abort();
    return 0;
}
