// The codec adapters with stand-in codecs installed in place of the six libraries: which codec is
// called with which option, what reaches the header, progress figures, the decoder's source
// (memory or work file), the wave fix, the decoded-size limit and the archive size limit.
#include "vqzlib/archive_rewrite.h"
#include "vqzlib/codec_binding.h"
#include "vqzlib/output_buffer.h"
#include "vqz_fixtures.h"

#include "vqzlib/operation.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace norvane::vqz;
using namespace vqztest;

namespace {

enum class Behaviour { Zlib, Refuse, Expand, WaveLayout, Overflow };

struct Calls {
    Behaviour behaviour[7] = {};
    std::vector<std::string> compress;  // "method/option"
    std::vector<std::string> decompress;
    DECOMPRESS_PARA_STRUCT lastPara{};
    std::string lastSourceFile;
    Bytes lastSourceBytes;
};
Calls g_calls;
constexpr intptr_t kContext = 77;
constexpr size_t kWave = 44;

Bytes fileBytes(const char* path) { return readFile(path); }

// Emits out in chunks of 1000 bytes, with `done` rising to total.
int32_t emit(ChunkCallback cb, const Bytes& out, int32_t total) {
    const size_t pieces = std::max<size_t>(1, (out.size() + 999) / 1000);
    for (size_t i = 0; i < pieces; ++i) {
        const size_t at = i * 1000;
        // min keeps the start inside the string when the output is empty.
        const Bytes piece = out.substr(std::min(at, out.size()), 1000);
        DLL_CALLBACK_STRUCT c{total, static_cast<int32_t>(static_cast<int64_t>(total) * static_cast<int64_t>(i + 1) / static_cast<int64_t>(pieces)),
                              static_cast<int32_t>(piece.size()), reinterpret_cast<const uint8_t*>(piece.data())};
        // A 0 reply ends the emit at once and returns 0, as a refusal would.
        if (cb(kContext, &c) == 0) return 0;
    }
    return 1;
}

// Each call is logged as "method/option" before anything else, so even refused attempts show up in
// the fallback order.
template <int M>
int32_t NORVANE_STDCALL fakeCompress(COMPRESS_PARA_STRUCT* p, ChunkCallback cb) {
    g_calls.compress.push_back(std::to_string(M) + "/" + std::to_string(p->option));
    const Bytes in = fileBytes(p->sourcePath);
    switch (g_calls.behaviour[M]) {
    case Behaviour::Refuse: return 0;
    // The input twice over is a successful result that is larger than the file.
    case Behaviour::Expand: return emit(cb, in + in, static_cast<int32_t>(in.size()));
    default: break;
    }
    uLongf n = compressBound(in.size());
    Bytes out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()), in.size(), 9);
    out.resize(n);
    return emit(cb, out, static_cast<int32_t>(in.size())) ? 0x10001 : 0;  // only the low 16 bits count
}

template <int M>
int32_t NORVANE_STDCALL fakeDecompress(DECOMPRESS_PARA_STRUCT* p, ChunkCallback cb) {
    g_calls.decompress.push_back(std::to_string(M));
    g_calls.lastPara = *p;
    g_calls.lastSourceFile = p->sourceKind ? p->sourceFile : "";
    const Bytes in = p->sourceKind ? fileBytes(p->sourceFile) : Bytes(reinterpret_cast<const char*>(p->data), p->packedSize);
    g_calls.lastSourceBytes = in;
    Bytes out(4 << 20, '\0');
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()), in.size()) != Z_OK)
        return 0;
    out.resize(n);
    // The header's place is filled with '?' and the real header is appended, so only a caller that
    // moves the last 44 bytes to the front gets the original back.
    if (g_calls.behaviour[M] == Behaviour::WaveLayout)  // placeholder first, the header last
        out = Bytes(kWave, '?') + out.substr(kWave) + out.substr(0, kWave);
    // 5000 bytes beyond what the header declares.
    if (g_calls.behaviour[M] == Behaviour::Overflow) out += Bytes(5000, '!');
    return emit(cb, out, static_cast<int32_t>(in.size()));
}

// Answers yes to every probe and reports success.
int32_t NORVANE_STDCALL fakeProbe(const char*, int32_t* takeIt) {
    *takeIt = 1;
    return 0;
}

class Adapters : public ::testing::Test {
protected:
    // The fake codecs log their calls in one plain list and the tests check the order of the
    // fallback chain, so adds here compress on the caller's thread only.
    void SetUp() override {
        setenv("NORVANE_THREADS", "1", 1);
        g_calls = Calls{};
        table_.byMethod[1] = {fakeCompress<1>, fakeDecompress<1>};
        table_.byMethod[2] = {fakeCompress<2>, fakeDecompress<2>};
        table_.byMethod[3] = {fakeCompress<3>, fakeDecompress<3>};
        table_.byMethod[4] = {fakeCompress<4>, fakeDecompress<4>};
        table_.byMethod[5] = {fakeCompress<5>, fakeDecompress<5>};
        table_.byMethod[6] = {fakeCompress<6>, fakeDecompress<6>};
        table_.probeTiff = fakeProbe;
        // table_ is a fixture member and TearDown clears the override before the member goes away,
        // so the library never holds a dangling table.
        overrideCodecTableForTesting(&table_);
    }
    void TearDown() override {
        unsetenv("NORVANE_THREADS");
        overrideCodecTableForTesting(nullptr);
        // Reset to 0 so a limit set by one test does not reach the next.
        ArchiveRewrite::setSizeLimitForTesting(0);
    }

    // Path mode 1 stores only each file's last name component; user 5 goes to the library.
    int32_t add(const std::vector<std::string>& items, int level, int imageMode = 0, Recorder* rec = nullptr) {
        Names names(items);
        AddOptions o = addOptions(level, 1, 0, imageMode);
        return VqzAddFiles(archive_.c_str(), names.get(), &o, rec ? Recorder::callback : nullptr, 5);
    }

    void extractAll(const std::string& dest, const std::string& work = "") {
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dest, 1, 0, work);
        ASSERT_EQ(VqzExtractFiles(archive_.c_str(), all.get(), &o, nullptr, 0), 0);
    }

    // Declared before archive_'s initializer, which reads dir_; member order makes that valid.
    CodecTable table_;
    TempDir dir_;
    // Declared after dir_ so that dir_ is constructed first.
    std::string archive_ = dir_ / "a.vqz";
};

}  // namespace

// At level 2, the text codec and deflate get option 3 and LZMA gets option 1.
TEST_F(Adapters, FallbackChainReachesTheHeaderAndNotSmallerIsStoredAsItIs) {
    const Bytes text = textBytes(300000, 1);
    writeFile(dir_ / "refused.txt", text);  // the text codec refuses: deflate with L+1
    writeFile(dir_ / "grows.doc", text);    // LZMA succeeds but its output is larger
    writeFile(dir_ / "noise.bin", randomBytes(300000, 2));  // deflate cannot shrink it
    g_calls.behaviour[2] = Behaviour::Refuse;
    g_calls.behaviour[1] = Behaviour::Expand;
    ASSERT_EQ(add({dir_ / "refused.txt", dir_ / "grows.doc", dir_ / "noise.bin"}, 2), 0);
    // refused.txt tries the text codec and then falls back to deflate. grows.doc tries LZMA only:
    // a larger result ends the chain, with no second codec. noise.bin goes straight to deflate.
    EXPECT_EQ(g_calls.compress, (std::vector<std::string>{"2/3", "5/3", "1/1", "5/3"}));

    const Listing l = listArchive(archive_);
    ASSERT_EQ(l.items.size(), 3u);
    // The fallback codec's method and the requested level reach the header.
    EXPECT_EQ(l.items[0].method, 5);
    EXPECT_EQ(l.items[0].level, 2);
    EXPECT_LT(l.items[0].packedSize, 300000);
    // Not smaller: the file's own bytes with level 0 and the method of the codec that ran.
    EXPECT_EQ(l.items[1].method, 1);
    EXPECT_EQ(l.items[1].level, 0);
    EXPECT_EQ(l.items[1].packedSize, 300000);
    EXPECT_EQ(l.items[2].method, 5);
    EXPECT_EQ(l.items[2].level, 0);
    EXPECT_EQ(l.items[2].packedSize, 300000);

    extractAll(dir_ / "out");
    EXPECT_EQ(readFile(dir_ / "out/refused.txt"), text);
    EXPECT_EQ(readFile(dir_ / "out/grows.doc"), text);
    EXPECT_EQ(readFile(dir_ / "out/noise.bin"), readFile(dir_ / "noise.bin"));
}

// At level 1 each file tries the text codec, LZMA and deflate, all with option 2, and all refuse.
// Both files are left out, so the archive equals the empty one. The event's name is the last
// component and name2 the full path.
TEST_F(Adapters, FileThatNoMethodStoresIsLeftOutWithAddFailed) {
    writeFile(dir_ / "a.txt", textBytes(5000, 3));
    writeFile(dir_ / "b.txt", textBytes(5000, 4));
    for (Behaviour& b : g_calls.behaviour) b = Behaviour::Refuse;
    Recorder rec;
    ASSERT_EQ(add({dir_ / "a.txt", dir_ / "b.txt"}, 1, 0, &rec), 0);
    EXPECT_EQ(g_calls.compress, (std::vector<std::string>{"2/2", "1/2", "5/2", "2/2", "1/2", "5/2"}));
    ASSERT_EQ(rec.of(evAddFailed).size(), 2u);
    EXPECT_EQ(rec.of(evAddFailed)[1].name, "b.txt");
    EXPECT_EQ(rec.of(evAddFailed)[1].name2, dir_ / "b.txt");
    EXPECT_EQ(rec.of(evAddFailed)[1].user, 0);
    EXPECT_EQ(readFile(archive_), build::archive({}));
}

TEST_F(Adapters, ProgressFiguresRoundHalvesToEvenAndCarryTheCodecsContext) {
    // Small files go to LZMA (option 2); the stand-in emits its output in 1000-byte pieces with
    // `done` rising evenly to the file size: 4 pieces for a.bin, 2 for b.bin; 4000 bytes in all.
    writeFile(dir_ / "a.bin", randomBytes(3000, 5));
    writeFile(dir_ / "b.bin", randomBytes(1000, 6));
    Recorder rec;
    ASSERT_EQ(add({dir_ / "a.bin", dir_ / "b.bin"}, 2, 0, &rec), 0);
    const auto progress = rec.of(evProgress);
    ASSERT_FALSE(progress.empty());
    for (const Event& e : progress) EXPECT_EQ(e.user, kContext);
    // valueA is the file's own percentage, valueB the percentage of all 4000 bytes.
    EXPECT_EQ(progress.front().valueA, 25);  // 750 of 3000 (4 pieces): 25
    EXPECT_EQ(progress.front().valueB, 19);  // 750 of 4000 = 18.75
    EXPECT_EQ(progress.back().valueA, 100);
    // The last piece of b.bin: 3000 done plus 1000 makes 4000 of 4000.
    EXPECT_EQ(progress.back().valueB, 100);  // 3000 finished + 1000 of 1000
    // evAddStart / evAddDone carry user 0 and the sizes
    ASSERT_EQ(rec.of(evAddDone).size(), 2u);
    EXPECT_EQ(rec.of(evAddDone)[0].user, 0);
    EXPECT_EQ(rec.of(evAddDone)[0].originalSize, 3000);
    // Random bytes do not shrink, so the file's own 3000 bytes are stored.
    EXPECT_EQ(rec.of(evAddDone)[0].packedSize, 3000);
}

// 2621440 bytes in 1048576-byte pieces gives 1, 2 and 2.5 MiB: 40, 80 and 100 percent. Level 0
// calls no codec.
TEST_F(Adapters, StoreCopierReadsOneMebibytePiecesWithContextZero) {
    writeFile(dir_ / "s.bin", randomBytes(2621440, 7));  // 2.5 MiB
    Recorder rec;
    ASSERT_EQ(add({dir_ / "s.bin"}, 0, 0, &rec), 0);
    const auto progress = rec.of(evProgress);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0].valueA, 40);
    EXPECT_EQ(progress[1].valueA, 80);
    EXPECT_EQ(progress[2].valueA, 100);
    for (const Event& e : progress) EXPECT_EQ(e.user, 0);
    EXPECT_TRUE(g_calls.compress.empty());
}

TEST_F(Adapters, ZeroReplyDuringCompressionCancelsAndKeepsTheArchive) {
    writeFile(dir_ / "one.txt", textBytes(3000, 8));
    ASSERT_EQ(add({dir_ / "one.txt"}, 1), 0);
    const Bytes before = readFile(archive_);
    writeFile(dir_ / "two.txt", textBytes(300000, 9));
    Recorder rec;
    bool cancelled = false;  // like the program's Cancel button: every later reply is 0
    rec.reply = [&](ProgressInfo&, const Event& e) {
        cancelled = cancelled || e.event == evProgress;
        return cancelled ? rcStop : rcContinue;
    };
    Names items{dir_ / "two.txt"};
    AddOptions o = addOptions(1, 1);
    // The callback is passed directly with user 0. The stop after the first progress makes the add
    // return -1, and the old archive stays byte for byte.
    EXPECT_EQ(VqzAddFiles(archive_.c_str(), items.get(), &o, Recorder::callback, 0), -1);
    EXPECT_EQ(readFile(archive_), before);
    // No temporary file with the "VQZ" prefix may remain.
    for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().filename().string().substr(0, 3), "VQZ");
}

// The cases show that ".TIF" is matched case-sensitively anywhere in the name, even in a folder
// part, and that it selects memory for both LZMA and method 6.
TEST_F(Adapters, DecoderSourceIsMemoryOrAWorkFile) {
    const struct {
        const char* name;
        uint8_t method;
        size_t size;
        bool fromMemory;
    } cases[] = {
        {"small.bin", 5, 1000, true},      {"small.lz", 1, 1000, false},  // LZMA always from a file
        {"big.bin", 5, 1200000, false},    {"big.TIF", 1, 1200000, true},  // ".TIF" (exact case) in memory
        {"big.tif", 5, 1200000, false},    {"x.TIF\\y.bin", 6, 1200000, true},
    };
    for (const auto& c : cases) {
        g_calls = Calls{};
        const Bytes original = randomBytes(c.size, 10);
        uLongf n = compressBound(original.size());
        Bytes packed(n, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(original.data()), original.size(), 1);
        packed.resize(n);
        writeFile(archive_, build::archive({build::file({.name = c.name, .data = packed, .method = c.method, .level = 2,
                                                         .originalSize = static_cast<uint32_t>(c.size)})}));
        TempDir work;
        // The work folder is passed with its trailing slash, and the decoder must see it exactly
        // so.
        extractAll(dir_ / "out", work.path().string() + "/");
        ASSERT_EQ(g_calls.decompress.size(), 1u) << c.name;
        EXPECT_EQ(g_calls.decompress[0], std::to_string(c.method));
        const DECOMPRESS_PARA_STRUCT& p = g_calls.lastPara;
        EXPECT_EQ(p.sourceKind == 0, c.fromMemory) << c.name;
        EXPECT_EQ(p.level, 2);
        EXPECT_EQ(p.packedSize, static_cast<int32_t>(packed.size()));
        EXPECT_EQ(std::string(p.workFolder), work.path().string() + "/");
        // Whichever source is used, the decoder sees exactly the packed bytes.
        EXPECT_EQ(g_calls.lastSourceBytes, packed);
        if (!c.fromMemory) {
            EXPECT_EQ(fs::path(g_calls.lastSourceFile).parent_path(), work.path());
            EXPECT_EQ(fs::path(g_calls.lastSourceFile).filename().string().substr(0, 3), "VQZ");
            EXPECT_FALSE(fs::exists(g_calls.lastSourceFile));  // removed after the entry
        }
        std::string target = c.name;
        // Archive names use backslashes; the file on disk is looked up with '/'.
        std::replace(target.begin(), target.end(), '\\', '/');
        EXPECT_EQ(readFile(dir_ / ("out/" + target)), original) << c.name;
    }
}

TEST_F(Adapters, WaveHeaderMovesToTheFrontOnlyAfterTheWaveDecoder) {
    // 16 + 28 = 44 header bytes, then 5000 bytes of data.
    const Bytes wave = Bytes("RIFF....WAVEfmt ", 16) + randomBytes(28 + 5000, 11);  // 44-byte header + data
    uLongf n = compressBound(wave.size());
    Bytes packed(n, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(wave.data()), wave.size(), 9);
    packed.resize(n);
    g_calls.behaviour[4] = Behaviour::WaveLayout;
    writeFile(archive_, build::archive({
        build::file({.name = "decoded.wav", .data = packed, .method = 4, .level = 1, .originalSize = static_cast<uint32_t>(wave.size())}),
        build::file({.name = "stored.wav", .data = wave, .method = 4, .level = 0}),  // not smaller: left alone
    }));
    extractAll(dir_ / "out");
    EXPECT_EQ(readFile(dir_ / "out/decoded.wav"), wave);
    EXPECT_EQ(readFile(dir_ / "out/stored.wav"), wave);
}

// A decoder that runs on past the size the header gives is wrong: nothing is written, the entry
// is reported, and the test fails it as well.
TEST_F(Adapters, DecodedBytesBeyondTheHeadersSizeFailTheEntry) {
    const Bytes original = textBytes(20000, 12);
    uLongf n = compressBound(original.size());
    Bytes packed(n, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(original.data()), original.size(), 9);
    packed.resize(n);
    g_calls.behaviour[5] = Behaviour::Overflow;  // a decoder that runs on past the real data
    writeFile(archive_, build::archive({build::file({.name = "f.txt", .data = packed, .method = 5, .level = 3,
                                                     .originalSize = static_cast<uint32_t>(original.size())})}));
    Recorder rec;
    Names all{"*.*"};
    ExtractOptions o = extractOptions(dir_ / "out", 1);
    // Extraction returns 5 and one efDamaged event, and no file is written.
    EXPECT_EQ(VqzExtractFiles(archive_.c_str(), all.get(), &o, Recorder::callback, 0), 5);
    ASSERT_EQ(rec.of(evExtractFailed).size(), 1u);
    EXPECT_EQ(rec.of(evExtractFailed)[0].valueA, efDamaged);
    EXPECT_FALSE(fs::exists(dir_ / "out/f.txt"));
    // Testing the same archive fails it too, with 10.
    EXPECT_EQ(VqzTestFiles(archive_.c_str(), nullptr, 0), 10);
    g_calls.behaviour[5] = Behaviour::Zlib;
    extractAll(dir_ / "out");
    EXPECT_EQ(readFile(dir_ / "out/f.txt"), original);
}

TEST_F(Adapters, ArchiveThatWouldReachTheSizeLimitFailsAndKeepsTheOldOne) {
    writeFile(dir_ / "first.bin", randomBytes(4000, 13));
    ASSERT_EQ(add({dir_ / "first.bin"}, 0), 0);
    const Bytes before = readFile(archive_);
    writeFile(dir_ / "second.bin", randomBytes(4000, 14));
    // Level 0 stores 4000 bytes, but the new entry also needs a 34-byte header and the 10-byte
    // name "second.bin", so this limit is 44 bytes short.
    ArchiveRewrite::setSizeLimitForTesting(static_cast<int64_t>(before.size()) + 4000);  // no room for both
    EXPECT_EQ(add({dir_ / "second.bin"}, 0), -1);
    EXPECT_EQ(readFile(archive_), before);
    // 4000 data bytes plus 34 + 10 header and name bytes: the new archive is exactly this size.
    ArchiveRewrite::setSizeLimitForTesting(static_cast<int64_t>(before.size()) + 4000 + 34 + 10);  // exactly fits
    EXPECT_EQ(add({dir_ / "second.bin"}, 0), 0);
    EXPECT_EQ(listArchive(archive_).items.size(), 2u);
}

TEST(OutputBuffer, MemoryUpToTenMebibytesThenAnAnonymousFile) {
    const Bytes a = randomBytes(700000, 15), b = randomBytes(300000, 16);
    // At exactly kMemoryOutputLimit the buffer stays in memory; one byte more gives a temporary
    // file.
    for (const int64_t sourceSize : {kMemoryOutputLimit, kMemoryOutputLimit + 1}) {
        OutputBuffer buffer(sourceSize);
        EXPECT_EQ(buffer.usesTemporaryFile(), sourceSize > kMemoryOutputLimit);
        ASSERT_TRUE(buffer.append(a.data(), a.size()));
        // clear must really empty the buffer, or a appended before would show up in back.
        buffer.clear();  // a further attempt starts empty
        ASSERT_TRUE(buffer.append(b.data(), b.size()));
        ASSERT_TRUE(buffer.append(a.data(), a.size()));
        EXPECT_EQ(buffer.size(), a.size() + b.size());
        Bytes back;
        // The reader returns false for any piece larger than requested, so forEachPiece also
        // proves the piece size is kept.
        ASSERT_TRUE(buffer.forEachPiece(524288, [&](const uint8_t* p, size_t n) {
            back.append(reinterpret_cast<const char*>(p), n);
            return n <= 524288;
        }));
        EXPECT_EQ(back, b + a);
    }
}

TEST(Progress, PercentagesRoundHalvesToEven) {
    const struct {
        int64_t part, whole;
        int32_t percent;
    } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {1, 3, 33}, {2, 3, 67},
                 {5, 0, 0},  {0, 9, 0},  {9, 9, 100}, {27, 200, 14}, {1, 200, 0}, {3, 200, 2}};
    for (const auto& c : cases) EXPECT_EQ(roundedPercent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}
