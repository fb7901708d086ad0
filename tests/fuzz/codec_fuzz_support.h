// What every codec fuzz target needs: a scratch source file, a chunk collector with an optional
// output limit (a hostile stream may expand a lot: stopping it is not a fault), and one call each
// for compressing the source file and decoding a stored stream from memory.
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
size_t g_outputLimit = SIZE_MAX;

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

// CompressFile on the source file; *stored receives the output. True when the codec took it.
bool compressSource(int option, std::vector<uint8_t>* stored) {
    COMPRESS_PARA_STRUCT para{};
    const std::string& path = sourceFile();
    para.sourcePath = path.c_str();
    para.option = static_cast<uint8_t>(option);
    para.extra = "";
    g_output.clear();
    const bool taken = (CompressFile(&para, collect) & 0xFFFF) != 0;
    *stored = g_output;
    return taken;
}

// DeCompressFile from memory; the output is left in g_output.
int32_t decodeFromMemory(const uint8_t* data, size_t size, const char* name = "fuzz") {
    DECOMPRESS_PARA_STRUCT para{};
    para.name = name;
    para.level = 2;
    para.packedSize = static_cast<int32_t>(size);
    para.data = data;
    g_output.clear();
    return DeCompressFile(&para, collect);
}

[[maybe_unused]] void appendLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace
