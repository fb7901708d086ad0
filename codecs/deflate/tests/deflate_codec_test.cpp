// libDeflate, the catch-all codec: the codec contract, the coder it picks for real files of each
// kind (a JPEG, an ELF executable, text, random bytes, other data) with exact round trips, raw
// deflate streams of earlier versions, damaged or hostile stream bodies, and a stop answered
// while a file of each kind is being coded.
#define CODEC_CONTRACT DeflateContract
#include "common/testing/codec_contract.h"

#include "common/byte_order.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libDeflate.so", /*ignoresTrailingInput=*/false,
        {
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // legacy: block type 3
            {0x01, 0x05, 0x00, 0x05, 0x00, 'a', 'b', 'c', 'd', 'e'},       // legacy: stored, LEN == NLEN
            {0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10},  // LZMA2: dictionary past the data
            {0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},  // deflate: chunk longer than possible
            {0x17, 0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00},                    // JPEG: a gigabyte promised
            {0x1E, 0x08, 0x00, 0x00, 0x10, 0x00, 0x00},                    // text: cut inside its header
        },
        "", "", {}};
    return codec;
}

namespace {

enum : uint8_t { kStored = 0x06, kDeflate = 0x07, kLzma2 = 0x0E, kX86Lzma2 = 0x0F, kJpeg = 0x17, kText = 0x1E, kX86Split = 0x1F };

// At least `size` bytes of short words, each followed by a number below `numbers`.
Bytes wordText(size_t size, uint32_t seed, uint32_t numbers) {
    static const char* words[] = {"archive ", "entry ", "the ", "folder\n", "size, ", "of ", "name "};
    std::mt19937 pick(seed);
    Bytes text;
    while (text.size() < size) {
        const std::string w = words[pick() % 7] + std::to_string(pick() % numbers) + " ";
        text.insert(text.end(), w.begin(), w.end());
    }
    return text;
}

class CatchAll : public TempFolderTest {
protected:
    // Compresses the file at option 3, checks the coder byte and the exact round trip; returns
    // the stored size.
    size_t expectCoder(const std::string& file, uint8_t coder) {
        const Bytes original = readBytes(file);
        CodecRun run = runCompress(CompressFile, file, 3);
        EXPECT_EQ(run.result, 1) << file;
        if (run.output.empty()) return 0;
        EXPECT_EQ(run.output[0], coder) << file;
        for (bool fromFile : {false, true}) {
            CodecRun back = runDecompress(DeCompressFile, run.output, fromFile, path("stored"));
            EXPECT_EQ(back.result, 1) << file;
            EXPECT_TRUE(back.output == original) << file;
        }
        return run.output.size();
    }
};

TEST_F(CatchAll, PicksTheCoderByContentAndRestoresEveryByte) {
    // An ELF executable (the codec library itself): branch filter or branch split, the smaller.
    const std::string elf = std::string(NORVANE_BIN_DIR) + "/libDeflate.so";
    const Bytes elfCoded = runCompress(CompressFile, elf, 3).output;
    ASSERT_FALSE(elfCoded.empty());
    EXPECT_TRUE(elfCoded[0] == kX86Lzma2 || elfCoded[0] == kX86Split);
    EXPECT_LT(expectCoder(elf, elfCoded[0]), readBytes(elf).size() / 2);

    // Text.
    const Bytes text = wordText(300000, 11, 50);
    writeBytes(path("notes"), text);
    EXPECT_LT(expectCoder(path("notes"), kText), text.size() / 3);

    // Random bytes: kept as they are (VqzLib then stores the file itself).
    std::mt19937 rng(3);
    Bytes noise(400000);
    for (auto& b : noise) b = uint8_t(rng());
    writeBytes(path("noise.bin"), noise);
    EXPECT_EQ(expectCoder(path("noise.bin"), kStored), noise.size() + 1);

    // Other binary data: deflate or LZMA2, whichever is smaller.
    Bytes table;
    for (uint32_t i = 0; table.size() < 300000; ++i) {
        uint8_t record[16];
        storeLe32(record, i);
        storeLe32(record + 4, i * 2654435761u >> 20);
        storeLe64(record + 8, uint64_t(i % 97) << 40);
        table.insert(table.end(), record, record + 16);
    }
    writeBytes(path("table.dat"), table);
    const Bytes coded = runCompress(CompressFile, path("table.dat"), 3).output;
    ASSERT_FALSE(coded.empty());
    EXPECT_TRUE(coded[0] == kDeflate || coded[0] == kLzma2);
    expectCoder(path("table.dat"), coded[0]);
}

// Packed data (bytes of a 64-letter alphabet: deflate and LZMA2 both save a quarter) goes to
// deflate alone; once its second half repeats the first, beyond deflate's reach, to LZMA2.
TEST_F(CatchAll, PackedDataGoesToLzma2OnlyWhereItRepeatsFarBack) {
    std::mt19937 rng(5);
    Bytes packed(1 << 20);
    for (auto& b : packed) b = uint8_t(rng() % 64 * 3);
    writeBytes(path("packed.dat"), packed);
    const size_t deflated = expectCoder(path("packed.dat"), kDeflate);

    std::copy(packed.begin(), packed.begin() + packed.size() / 2, packed.begin() + packed.size() / 2);
    writeBytes(path("twice.dat"), packed);
    EXPECT_LT(expectCoder(path("twice.dat"), kLzma2), deflated * 6 / 10);
}

// x86 code with calls, jumps and conditional jumps whose targets lie inside and outside the file,
// and candidate opcodes in the last bytes, comes back exactly through the branch split; a body
// whose parts do not fit together is refused.
TEST_F(CatchAll, BranchSplitRestoresEveryByteAndRefusesMismatchedParts) {
    Bytes code = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 62, 0};
    std::mt19937 rng(17);
    while (code.size() < 300000) {
        const uint32_t pick = rng() % 10;
        if (pick < 3) {
            code.push_back(pick == 0 ? 0xE8 : 0xE9);
        } else if (pick == 3) {
            code.push_back(0x0F);
            code.push_back(uint8_t(0x80 + rng() % 16));
        } else {
            for (int i = 0; i < 5; ++i) code.push_back(uint8_t(0x40 + rng() % 8));  // ordinary instructions
            continue;
        }
        // Mostly near targets (converted), some far away (left alone).
        const int32_t rel = rng() % 4 ? int32_t(rng() % 20000) - 10000 : int32_t(rng());
        for (int k = 0; k < 4; ++k) code.push_back(uint8_t(uint32_t(rel) >> (8 * k)));
    }
    code.insert(code.end(), {0x90, 0xE8, 0x01, 0x0F, 0x85});  // candidates without a whole operand
    writeBytes(path("code.bin"), code);
    const Bytes stored = runCompress(CompressFile, path("code.bin"), 3).output;
    ASSERT_FALSE(stored.empty());
    ASSERT_EQ(stored[0], kX86Split);
    expectCoder(path("code.bin"), kX86Split);

    Bytes swapped = stored;  // the call and jump target streams' lengths no longer fit
    std::swap(swapped[9], swapped[10]);
    EXPECT_EQ(runDecompress(DeCompressFile, swapped, false, "").result, 0);
    Bytes cut = stored;
    cut.pop_back();
    EXPECT_EQ(runDecompress(DeCompressFile, cut, false, "").result, 0);
}

TEST_F(CatchAll, JpegDataIsRecompressedExactly) {
    if (!toolExists("convert")) GTEST_SKIP() << "ImageMagick missing";
    ASSERT_EQ(shell("convert -size 320x240 plasma:fractal -seed 7 -quality 90 '" + path("photo.jpg") + "' 2>/dev/null"), 0);
    const size_t jpeg = readBytes(path("photo.jpg")).size();
    EXPECT_LT(expectCoder(path("photo.jpg"), kJpeg), jpeg);
}

TEST_F(CatchAll, RawDeflateStreamsOfEarlierVersionsStillDecode) {
    const Bytes data = sampleData(200000, 12);
    writeBytes(path("source"), data);
    ASSERT_EQ(shell(fillCommand("python3 -c \"import sys,zlib; c=zlib.compressobj(9, zlib.DEFLATED, -15); "
                                "open(sys.argv[2],'wb').write(c.compress(open(sys.argv[1],'rb').read())+c.flush())\" {in} {out}",
                                path("source"), path("old"))),
              0);
    CodecRun run = runDecompress(DeCompressFile, readBytes(path("old")), true, path("stored"));
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.output == data);
}

// Every coder runs over the whole file in memory before anything is handed over; the host hears
// from the codec while it runs, and a stop ends the call there, before any coded byte.
TEST_F(CatchAll, AStopWhileCodingEndsTheCallBeforeAnyCodedByte) {
    writeBytes(path("notes"), wordText(2000000, 5, 900));
    writeBytes(path("data"), sampleData(3000000, 8));
    std::vector<std::pair<const char*, std::string>> cases = {
        {"text: the context model", path("notes")},
        {"other data: LZMA2 and deflate", path("data")},
        {"x86 code: branch split and filter", std::string(NORVANE_BIN_DIR) + "/libDeflate.so"}};
    if (toolExists("convert") &&
        shell("convert -size 1200x900 plasma:fractal -seed 3 -quality 92 '" + path("photo.jpg") + "' 2>/dev/null") == 0)
        cases.push_back({"JPEG: recompression", path("photo.jpg")});
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const CodecRun run = runCompress(CompressFile, file, 3, /*stopAt=*/2);
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.calls.size(), 3u);  // nothing after the stop
        EXPECT_TRUE(run.output.empty());
        EXPECT_LT(run.calls.back().done, int32_t(readBytes(file).size()));
    }
}

}  // namespace
}  // namespace norvane::testing
