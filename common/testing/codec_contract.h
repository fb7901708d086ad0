// Test helpers and the contract every codec library must keep (round trips from memory and from
// a file, option and level range, stop replies, progress figures, damaged streams, exports).
// A codec's test program defines CODEC_CONTRACT (the test suite name, e.g. LzmaContract, so the
// CTest names of the codecs differ) and codecUnderTest(), then adds its own format checks.
#pragma once

#include "norvane/codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace norvane::testing {

using Bytes = std::vector<uint8_t>;

struct ChunkRecord {
    int32_t total, done, length;
};

// What one codec call handed to its callback.
struct CodecRun {
    int32_t result = -1;
    Bytes output;
    std::vector<ChunkRecord> calls;
};

// The callback carries no user value, so the recorder in use is process-wide.
inline CodecRun* g_run = nullptr;
inline int g_stopAtCall = -1;  // reply 0 at this call (0-based); -1 never

inline int32_t NORVANE_STDCALL recordChunk(intptr_t context, DLL_CALLBACK_STRUCT* chunk) {
    EXPECT_EQ(context, 0);
    const int index = static_cast<int>(g_run->calls.size());
    g_run->calls.push_back({chunk->total, chunk->done, chunk->length});
    if (chunk->length > 0) g_run->output.insert(g_run->output.end(), chunk->chunk, chunk->chunk + chunk->length);
    return index == g_stopAtCall ? 0 : 1;
}

inline CodecRun runCompress(CompressFileFn fn, const std::string& path, int option, int stopAt = -1) {
    CodecRun run;
    g_run = &run;
    g_stopAtCall = stopAt;
    COMPRESS_PARA_STRUCT para{};
    para.sourcePath = path.c_str();
    para.option = static_cast<uint8_t>(option);
    para.extra = "";
    run.result = fn(&para, recordChunk);
    g_run = nullptr;
    return run;
}

// Decodes stored bytes from memory (sourceFile left null) or from a file holding exactly them.
inline CodecRun runDecompress(DeCompressFileFn fn, const Bytes& stored, bool fromFile,
                              const std::string& workFile, int level = 3, int stopAt = -1) {
    if (fromFile) {
        std::ofstream(workFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    }
    CodecRun run;
    g_run = &run;
    g_stopAtCall = stopAt;
    DECOMPRESS_PARA_STRUCT para{};
    para.name = "entry";
    para.level = static_cast<uint8_t>(level);
    para.sourceKind = fromFile ? 1 : 0;
    para.packedSize = static_cast<int32_t>(stored.size());
    para.data = fromFile ? nullptr : stored.data();
    para.sourceFile = fromFile ? workFile.c_str() : nullptr;
    run.result = fn(&para, recordChunk);
    g_run = nullptr;
    return run;
}

inline void writeBytes(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Compressible but not trivial: words with numbers, interleaved with stretches of noise, so every
// coder meets literals, short and long matches and incompressible runs.
inline Bytes sampleData(size_t size, uint32_t seed = 1) {
    static const char* words[] = {"archive ", "entry ", "folder ", "codec ", "stream ", "the ",
                                  "of ", "and ", "size\n", "name, ", "level ", "data\t"};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        if (rng() % 16 == 0) {
            for (int i = 0; i < 200 && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(rng()));
        } else {
            const std::string w = std::string(words[rng() % 12]) + std::to_string(rng() % 100) + " ";
            for (char c : w)
                if (out.size() < size) out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}

// Runs a shell command and returns its exit status (0 = success).
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool toolExists(const std::string& tool) {
    return shell("command -v " + tool + " >/dev/null 2>&1") == 0;
}

// The names a shared library defines in its dynamic symbol table, sorted.
inline std::vector<std::string> definedExports(const std::string& library) {
    std::vector<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only '" + library + "' | awk '{print $3}' | sort").c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    pclose(pipe);
    return names;
}

// A fresh folder per test.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/codec-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// Fills {in} and {out} of a shell command template.
inline std::string fillCommand(std::string command, const std::string& in, const std::string& out) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
        for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), "'" + value + "'");
    }
    return command;
}

// The codec under test: its two functions, its library file and what it must refuse.
struct CodecUnderTest {
    CompressFileFn compress;
    DeCompressFileFn decompress;
    const char* libraryFile;          // e.g. "libDeflate.so", looked up in NORVANE_BIN_DIR
    bool ignoresTrailingInput;        // LZMA stops at its end marker; our own formats reject more
    std::vector<Bytes> hostileStreams;  // must be refused without trouble
    // The reference tool: a command that decodes our stream {in} into {out}, and commands that
    // encode {in} into a stream of our format in {out}. Skipped when the tool is missing.
    std::string referenceTool;
    std::string referenceDecode;
    std::vector<std::string> referenceEncodes;
};

// Each codec test program defines this.
const CodecUnderTest& codecUnderTest();

#ifndef CODEC_CONTRACT
#error "define CODEC_CONTRACT (the suite name) before including codec_contract.h"
#endif

class CODEC_CONTRACT : public TempFolderTest {
protected:
    const CodecUnderTest& codec = codecUnderTest();

    Bytes compressBytes(const Bytes& data, int option) {
        writeBytes(path("source"), data);
        CodecRun run = runCompress(codec.compress, path("source"), option);
        EXPECT_EQ(run.result, 1);
        return run.output;
    }
};

TEST_F(CODEC_CONTRACT, RoundTripsEveryOptionFromMemoryAndFromFile) {
    struct Case {
        size_t size;
        int option;
    };
    // Sizes around the 4096-byte progress step and past the 256 KiB output step.
    const Case cases[] = {{1, 1}, {4095, 2}, {4096, 3}, {4097, 4}, {70000, 1},
                          {70000, 2}, {70000, 3}, {70000, 4}, {700000, 2}, {700000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " option " + std::to_string(c.option));
        const Bytes data = sampleData(c.size, static_cast<uint32_t>(c.size));
        const Bytes stored = compressBytes(data, c.option);
        for (bool fromFile : {false, true}) {
            CodecRun run = runDecompress(codec.decompress, stored, fromFile, path("stored"));
            EXPECT_EQ(run.result, 1) << (fromFile ? "from file" : "from memory");
            EXPECT_TRUE(run.output == data) << (fromFile ? "from file" : "from memory");
        }
    }
}

TEST_F(CODEC_CONTRACT, RefusesBadOptionsLevelsAndSources) {
    writeBytes(path("source"), sampleData(5000));
    for (int option : {0, 5, 255}) {
        CodecRun run = runCompress(codec.compress, path("source"), option);
        EXPECT_EQ(run.result, 0) << "option " << option;
        EXPECT_TRUE(run.calls.empty()) << "option " << option;
    }
    for (const std::string& source : {path("missing"), dir_}) {
        CodecRun run = runCompress(codec.compress, source, 2);
        EXPECT_EQ(run.result, 0) << source;
        EXPECT_TRUE(run.calls.empty());
    }
    const Bytes stored = compressBytes(sampleData(5000), 2);
    for (int level : {0, 5}) {
        EXPECT_EQ(runDecompress(codec.decompress, stored, false, "", level).result, 0) << level;
    }
    EXPECT_EQ(runDecompress(codec.decompress, stored, true, path("absent/stored")).result, 0);
}

TEST_F(CODEC_CONTRACT, StopReplyAtTheFirstCallFailsEitherDirection) {
    const Bytes data = sampleData(700000);
    writeBytes(path("source"), data);
    CodecRun run = runCompress(codec.compress, path("source"), 2, /*stopAt=*/0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.calls.size(), 1u);  // nothing more after the stop

    const Bytes stored = compressBytes(data, 2);
    run = runDecompress(codec.decompress, stored, false, "", 3, /*stopAt=*/0);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.calls.size(), 1u);
}

TEST_F(CODEC_CONTRACT, ProgressRisesToTheTotalWithTheTotalFixed) {
    const Bytes data = sampleData(1000000, 7);
    writeBytes(path("source"), data);
    CodecRun run = runCompress(codec.compress, path("source"), 2);
    ASSERT_EQ(run.result, 1);
    // A report after every 4096 input bytes (and more when a full output buffer is passed on).
    std::set<int32_t> reportedDone;
    int32_t previous = 0;
    for (const ChunkRecord& call : run.calls) {
        EXPECT_EQ(call.total, static_cast<int32_t>(data.size()));
        EXPECT_GE(call.done, previous);
        previous = call.done;
        reportedDone.insert(call.done);
    }
    for (int32_t step = 4096; step < static_cast<int32_t>(data.size()); step += 4096) {
        EXPECT_TRUE(reportedDone.count(step)) << "no report at " << step;
    }
    EXPECT_EQ(run.calls.back().done, static_cast<int32_t>(data.size()));

    const Bytes stored = run.output;
    run = runDecompress(codec.decompress, stored, true, path("stored"));
    ASSERT_EQ(run.result, 1);
    ASSERT_GE(run.calls.size(), 2u);
    int32_t lastDone = 0;
    for (size_t i = 0; i < run.calls.size(); ++i) {
        EXPECT_EQ(run.calls[i].total, static_cast<int32_t>(stored.size()));
        EXPECT_GE(run.calls[i].done, lastDone);
        lastDone = run.calls[i].done;
        // Pieces of 256 KiB; calls without output may report progress between them.
        if (i + 1 < run.calls.size() && run.calls[i].length != 0) {
            EXPECT_EQ(run.calls[i].length, 256 * 1024);
        }
    }
    EXPECT_EQ(run.calls.back().done, static_cast<int32_t>(stored.size()));
}

TEST_F(CODEC_CONTRACT, DamagedStreamsAreRefused) {
    const Bytes data = sampleData(300000, 3);
    const Bytes stored = compressBytes(data, 3);
    ASSERT_GT(stored.size(), 100u);
    // Cut anywhere: the stream's end is missing.
    for (size_t keep : {size_t{0}, size_t{3}, size_t{5}, size_t{20}, stored.size() / 2, stored.size() - 1}) {
        Bytes cut(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(runDecompress(codec.decompress, cut, false, "").result, 0) << "kept " << keep;
    }
    Bytes longer = stored;
    longer.push_back(0x55);
    EXPECT_EQ(runDecompress(codec.decompress, longer, false, "").result,
              codec.ignoresTrailingInput ? 1 : 0);
    for (const Bytes& hostile : codec.hostileStreams) {
        CodecRun run = runDecompress(codec.decompress, hostile, false, "");
        EXPECT_EQ(run.result, 0);
        EXPECT_LT(run.output.size(), 1u << 20);
    }
}

TEST_F(CODEC_CONTRACT, AgreesWithTheReferenceToolBothWays) {
    if (codec.referenceDecode.empty()) GTEST_SKIP() << "no reference tool for this format";
    if (!toolExists(codec.referenceTool)) GTEST_SKIP() << codec.referenceTool << " missing";
    const Bytes data = sampleData(600000, 9);
    writeBytes(path("source"), data);
    for (int option = 1; option <= 4; ++option) {
        CodecRun run = runCompress(codec.compress, path("source"), option);
        ASSERT_EQ(run.result, 1);
        writeBytes(path("ours"), run.output);
        ASSERT_EQ(shell(fillCommand(codec.referenceDecode, path("ours"), path("decoded"))), 0) << option;
        EXPECT_TRUE(readBytes(path("decoded")) == data) << "option " << option;
    }
    for (const std::string& encode : codec.referenceEncodes) {
        ASSERT_EQ(shell(fillCommand(encode, path("source"), path("theirs"))), 0) << encode;
        CodecRun run = runDecompress(codec.decompress, readBytes(path("theirs")), true, path("stored"));
        EXPECT_EQ(run.result, 1) << encode;
        EXPECT_TRUE(run.output == data) << encode;
    }
}

TEST_F(CODEC_CONTRACT, LibraryExportsExactlyTheTwoCodecFunctions) {
    const std::string library = std::string(NORVANE_BIN_DIR) + "/" + codecUnderTest().libraryFile;
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    EXPECT_EQ(definedExports(library), (std::vector<std::string>{"CompressFile", "DeCompressFile"}));
}

}  // namespace norvane::testing
