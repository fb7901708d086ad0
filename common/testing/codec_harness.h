// Test support for the codec libraries: drives CompressFile / DeCompressFile as VqzLib does
// (chunks collected through the callback, stored bytes handed back from memory or from a work
// file), and gives each test a fresh temporary folder. Header-only; used by the codec tests.
#pragma once

#include "norvane/codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace norvane::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string writeFile(const std::filesystem::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

// A test fixture with its own temporary folder and the two codec calls.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("codec_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const Bytes& bytes) const {
        return writeFile(dir_ / name, bytes);
    }

    // CompressFile on a file; true when it reports the file compressed completely.
    bool compress(const std::string& source, int option, Bytes* stored) {
        stored->clear();
        output() = stored;
        COMPRESS_PARA_STRUCT para{};
        para.sourcePath = source.c_str();
        para.option = uint8_t(option);
        para.extra = "";
        return (CompressFile(&para, collect) & 0xFFFF) != 0;
    }

    // DeCompressFile of stored bytes, from memory or (viaFile) from a work file.
    bool decompress(const Bytes& stored, Bytes* out, bool viaFile = false,
                    const char* name = "entry") {
        out->clear();
        output() = out;
        DECOMPRESS_PARA_STRUCT para{};
        para.name = name;
        para.level = 2;
        para.packedSize = int32_t(stored.size());
        std::string work;
        if (viaFile) {
            work = write("stored.bin", stored);
            para.sourceKind = 1;
            para.sourceFile = work.c_str();
        } else {
            para.data = stored.data();
        }
        std::snprintf(para.workFolder, sizeof para.workFolder, "%s", dir_.c_str());
        return DeCompressFile(&para, collect) == 1;
    }

    // Chunks to accept before the host answers stop; -1 never stops.
    static int& stopAfter() {
        static int n = -1;
        return n;
    }

    std::filesystem::path dir_;

    static Bytes*& output() {
        static Bytes* out = nullptr;
        return out;
    }
    static int32_t NORVANE_STDCALL collect(intptr_t, DLL_CALLBACK_STRUCT* c) {
        if (c->length > 0) output()->insert(output()->end(), c->chunk, c->chunk + c->length);
        if (stopAfter() == 0) return 0;
        if (stopAfter() > 0) --stopAfter();
        return 1;
    }
};

}  // namespace norvane::testing
