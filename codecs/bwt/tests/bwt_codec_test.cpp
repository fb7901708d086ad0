// libCompressBwt: the codec contract, then the block-sorting stream itself: bitmaps through the
// pixel predictor (24 and 32 bits, padded rows, top-down rows) restored byte for byte and
// smaller than without it, large files in several blocks, bzip2 streams of earlier versions,
// headers that do not match the data, and a stop answered while a block is still being sorted
// or decoded.
#define CODEC_CONTRACT BwtContract
#include "common/testing/codec_contract.h"

#include "common/byte_order.h"

#include <cmath>

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libCompressBwt.so", /*ignoresTrailingInput=*/false,
        {
            {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},  // legacy: a block header, then nothing
            {'B', 'Z', 'h', '0', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},  // legacy: block size 0
            {'N', 'B', 'S', '1', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 1, 1, 0, 0, 0},  // 2^63 bytes
            {'N', 'B', 'S', '1', 7, 10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},  // unknown filter
        },
        "", "", {}};
    return codec;
}

namespace {

// A BMP of smooth colour gradients with a little noise, as photographs look to a predictor.
Bytes makeBitmap(int width, int height, int bits, bool topDown) {
    const uint32_t stride = uint32_t((width * bits + 31) / 32 * 4);
    Bytes f(54 + size_t(stride) * size_t(height), 0);
    f[0] = 'B';
    f[1] = 'M';
    storeLe32(f.data() + 2, uint32_t(f.size()));
    storeLe32(f.data() + 10, 54);
    storeLe32(f.data() + 14, 40);
    storeLe32(f.data() + 18, uint32_t(width));
    storeLe32(f.data() + 22, uint32_t(topDown ? -height : height));
    storeLe16(f.data() + 26, 1);
    storeLe16(f.data() + 28, uint16_t(bits));
    std::mt19937 rng(uint32_t(width * 31 + bits));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = f.data() + 54 + size_t(y) * stride + size_t(x) * size_t(bits / 8);
            p[0] = uint8_t(x * 200 / width + rng() % 5);
            p[1] = uint8_t(y * 180 / height + (x * y) / 500 + rng() % 4);
            p[2] = uint8_t(128 + 60 * std::sin(x / 17.0 + y / 23.0) + rng() % 3);
            if (bits == 32) p[3] = 255;
        }
    return f;
}

class BlockSorting : public TempFolderTest {
protected:
    // Compresses at option 3, checks the exact round trip from memory and from a file.
    Bytes roundTrip(const Bytes& data) {
        writeBytes(path("source"), data);
        CodecRun run = runCompress(CompressFile, path("source"), 3);
        EXPECT_EQ(run.result, 1);
        for (bool fromFile : {false, true}) {
            CodecRun back = runDecompress(DeCompressFile, run.output, fromFile, path("stored"));
            EXPECT_EQ(back.result, 1);
            EXPECT_TRUE(back.output == data);
        }
        return run.output;
    }
};

TEST_F(BlockSorting, BitmapsGoThroughThePixelPredictorAndComeBackExactly) {
    struct Case {
        int width, height, bits;
        bool topDown;
    };
    for (const Case& c : {Case{301, 200, 24, false}, Case{256, 180, 32, false}, Case{199, 150, 24, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        const Bytes bitmap = makeBitmap(c.width, c.height, c.bits, c.topDown);
        const Bytes stored = roundTrip(bitmap);
        ASSERT_GT(stored.size(), 5u);
        EXPECT_EQ(stored[4], 1) << "the predicted form should win on a smooth picture";
        // The same pixels with the predictor out of reach (not a BMP any more) sort worse.
        Bytes disguised = bitmap;
        disguised[0] = 'X';
        const Bytes plain = roundTrip(disguised);
        EXPECT_EQ(plain[4], 0);
        EXPECT_LT(stored.size() * 10, plain.size() * 9);
    }
}

TEST_F(BlockSorting, LargeFilesAreCutIntoBlocks) {
    Bytes data(size_t(13) << 20);
    std::mt19937 rng(9);
    for (size_t i = 0; i < data.size(); i += 4096) {
        const uint8_t b = uint8_t(rng() % 8);
        std::fill_n(data.begin() + ptrdiff_t(i), std::min<size_t>(4096, data.size() - i), b);
    }
    writeBytes(path("source"), data);
    CodecRun run = runCompress(CompressFile, path("source"), 3);
    ASSERT_EQ(run.result, 1);
    ASSERT_GT(run.output.size(), 21u);
    EXPECT_EQ(loadLe32(run.output.data() + 17), 2u);  // two 8 MiB blocks
    run = runDecompress(DeCompressFile, run.output, true, path("stored"));
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.output == data);
}

TEST_F(BlockSorting, Bzip2StreamsOfEarlierVersionsStillDecode) {
    if (!toolExists("bzip2")) GTEST_SKIP() << "bzip2 missing";
    const Bytes data = sampleData(400000, 4);
    writeBytes(path("source"), data);
    ASSERT_EQ(shell(fillCommand("bzip2 -9 -c < {in} > {out}", path("source"), path("old"))), 0);
    CodecRun run = runDecompress(DeCompressFile, readBytes(path("old")), true, path("stored"));
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.output == data);
}

TEST_F(BlockSorting, AFilterThatDoesNotFitTheDataIsRefused) {
    // A stream saying "bitmap" whose block turns out not to be one.
    Bytes bitmap = makeBitmap(64, 64, 24, false);
    writeBytes(path("source"), bitmap);
    Bytes stored = runCompress(CompressFile, path("source"), 3).output;
    ASSERT_EQ(stored[4], 1);
    const Bytes text = sampleData(bitmap.size(), 5);
    writeBytes(path("text"), text);
    Bytes other = runCompress(CompressFile, path("text"), 3).output;
    ASSERT_EQ(other[4], 0);
    other[4] = 1;
    EXPECT_EQ(runDecompress(DeCompressFile, other, false, "").result, 0);
}

// The block sort and the model pass take long; the host hears from the codec while they run
// (at once, then every few milliseconds) and a stop ends the call there, before any coded
// byte, and before the whole input has been coded.
TEST_F(BlockSorting, AStopWhileSortingEndsTheCallBeforeAnyCodedByte) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {{"bitmap, one block, two passes", makeBitmap(1400, 900, 24, false)},
                          {"two 8 MiB blocks", sampleData((size_t(8) << 20) + 300000, 6)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("source"), c.data);
        const CodecRun run = runCompress(CompressFile, path("source"), 3, /*stopAt=*/2);
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.calls.size(), 3u);  // nothing after the stop
        EXPECT_TRUE(run.output.empty());
        EXPECT_LT(run.calls.back().done, int32_t(c.data.size()));
    }
}

// Decoding a block takes long too: the host hears from the codec before the block's first
// decoded piece, and a stop ends the call there.
TEST_F(BlockSorting, AStopWhileABlockIsDecodedEndsTheCallBeforeAnyDecodedByte) {
    const Bytes data = sampleData((size_t(8) << 20) + 300000, 7);
    writeBytes(path("source"), data);
    CodecRun run = runCompress(CompressFile, path("source"), 3);
    ASSERT_EQ(run.result, 1);
    run = runDecompress(DeCompressFile, run.output, true, path("stored"), 3, /*stopAt=*/1);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.calls.size(), 2u);  // nothing after the stop
    EXPECT_TRUE(run.output.empty());
}

}  // namespace
}  // namespace norvane::testing
