// The body of every codec fuzz target: the input, taken as a file, must come back unchanged
// through CompressFile and DeCompressFile (the first byte picks the option), and the same bytes
// taken as a stored stream must decode or be refused without a crash, a hang or a huge allocation.
// Each fuzz_codec_<Library>.cpp includes this and links only that library.
#pragma once

#include "norvane/codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> g_output;
size_t g_outputLimit = SIZE_MAX;  // a hostile stream may expand a lot: stop it, it is not a fault

int32_t NORVANE_STDCALL collect(intptr_t, DLL_CALLBACK_STRUCT* chunk) {
    if (chunk->length > 0) g_output.insert(g_output.end(), chunk->chunk, chunk->chunk + chunk->length);
    return g_output.size() <= g_outputLimit ? 1 : 0;
}

const std::string& sourceFile() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-codec-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

void writeSource(const uint8_t* data, size_t size) {
    const int fd = open(sourceFile().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

int32_t decodeFromMemory(const uint8_t* data, size_t size) {
    DECOMPRESS_PARA_STRUCT para{};
    para.name = "fuzz";
    para.level = 2;
    para.packedSize = static_cast<int32_t>(size);
    para.data = data;
    g_output.clear();
    return DeCompressFile(&para, collect);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a stored stream: any result, but no fault.
    g_outputLimit = 64u << 20;
    decodeFromMemory(data, size);
    g_outputLimit = SIZE_MAX;

    // As a file: a round trip. An empty file is stored unchanged by VqzLib, never decoded.
    if (size < 2) return 0;
    const uint8_t option = static_cast<uint8_t>(data[0] % 4 + 1);
    writeSource(data + 1, size - 1);
    COMPRESS_PARA_STRUCT para{};
    const std::string& path = sourceFile();
    para.sourcePath = path.c_str();
    para.option = option;
    para.extra = "";
    g_output.clear();
    if (CompressFile(&para, collect) != 1) abort();
    const std::vector<uint8_t> stored = g_output;
    if (decodeFromMemory(stored.data(), stored.size()) != 1) abort();
    if (g_output.size() != size - 1 || memcmp(g_output.data(), data + 1, size - 1) != 0) abort();
    return 0;
}
