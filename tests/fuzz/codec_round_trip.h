// The body of every codec fuzz target: the input, taken as a file, must come back unchanged
// through CompressFile and DeCompressFile (the first byte picks the option), and the same bytes
// taken as a stored stream must decode or be refused without a crash, a hang or a huge allocation.
// Each fuzz_codec_<Library>.cpp includes this and links only that library.
#pragma once

#include "codec_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a stored stream: any result, but no fault.
    g_outputLimit = 64u << 20;
    decodeFromMemory(data, size);
    g_outputLimit = SIZE_MAX;

    // As a file: a round trip. An empty file is stored unchanged by VqzLib, never decoded.
    if (size < 2) return 0;
    const uint8_t option = static_cast<uint8_t>(data[0] % 4 + 1);
    writeSource(data + 1, size - 1);
    std::vector<uint8_t> stored;
    if (!compressSource(option, &stored)) abort();
    if (decodeFromMemory(stored.data(), stored.size()) != 1) abort();
    if (g_output.size() != size - 1 || memcmp(g_output.data(), data + 1, size - 1) != 0) abort();
    return 0;
}
