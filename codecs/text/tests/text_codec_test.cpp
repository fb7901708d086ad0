// libCompressText: the codec contract, then what is particular to the text stream: the model's
// round trips on texts of several kinds and sizes (segments included), streams of earlier
// versions (plain brotli) still decoding, a stop while a small file is coded, and damaged or
// hostile headers refused cheaply.
#define CODEC_CONTRACT TextContract
#include "common/testing/codec_contract.h"

#include "codecs/support/byte_feed.h"
#include "codecs/text/text_stream.h"
#include "common/byte_order.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libCompressText.so", /*ignoresTrailingInput=*/false,
        {
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
            {0x1B, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00},  // legacy: huge meta-block, no data
            {'N', 'T', 'X', '1', 9, 0, 0, 0, 0, 0},                          // unknown coder
            {'N', 'T', 'X', '1', 1, 8, 0xFF, 0xFF, 0x0F, 0x00},              // cut inside the header
        },
        "", "", {}};
    return codec;
}

namespace {

Bytes textStream(uint8_t coder, int order, uint32_t memoryKiB, uint64_t size, uint32_t segment) {
    Bytes s = {'N', 'T', 'X', '1', coder, uint8_t(order)};
    s.resize(s.size() + 16);
    storeLe32(s.data() + 6, memoryKiB);
    storeLe64(s.data() + 10, size);
    storeLe32(s.data() + 18, segment);
    return s;
}

// Text with the shapes the model meets: prose, source, markup, and log lines with numbers.
Bytes mixedText(size_t size, uint32_t seed) {
    static const char* pieces[] = {
        "The archive keeps every entry's name and size. ", "static int parse_header(const char *p) {\n",
        "    return p[0] == '-' && p[1] != 0;\n}\n", "<tr><td class=\"name\">entry</td></tr>\n",
        "2023-11-14 08:15:02 INFO request id=", " took ", "ms\n", "{\"key\": \"value\", \"n\": ",
        "\t}\n", "Lorem ipsum dolor sit amet, consectetur. "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        std::string p = pieces[rng() % 10];
        if (rng() % 3 == 0) p += std::to_string(rng() % 100000);
        out.insert(out.end(), p.begin(), p.end());
    }
    out.resize(size);
    return out;
}

class TextStream : public TempFolderTest {};

TEST_F(TextStream, ModelRoundTripsEveryShapeOfInput) {
    struct Case {
        const char* what;
        Bytes data;
        int order;
    };
    std::mt19937 rng(5);
    Bytes noise(50000);
    for (auto& b : noise) b = uint8_t(rng());
    Bytes allBytes;
    for (int r = 0; r < 40; ++r)
        for (int i = 0; i < 256; ++i) allBytes.push_back(uint8_t(i * 7 + r));
    const Case cases[] = {
        {"empty", {}, 8},
        {"one byte", {'x'}, 2},
        {"a long run", Bytes(100000, 'a'), 64},
        {"mixed text, low order", mixedText(300000, 1), 2},
        {"mixed text, high order", mixedText(300000, 2), 48},
        {"noise", noise, 16},
        {"every byte value", allBytes, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes coded;
        ASSERT_TRUE(text::encodeText(c.data.data(), c.data.size(), c.order, &coded));
        codec::MemoryFeed feed(coded.data(), coded.size());
        Bytes back;
        ASSERT_TRUE(text::decodeText(feed, 4096, [&](const uint8_t* p, size_t n) {
            back.insert(back.end(), p, p + n);
            return true;
        }));
        EXPECT_TRUE(feed.atEnd());
        EXPECT_TRUE(back == c.data);
    }
    // Text shrinks; noise costs little more than its size.
    Bytes coded;
    const Bytes text = mixedText(300000, 3);
    ASSERT_TRUE(text::encodeText(text.data(), text.size(), 16, &coded));
    EXPECT_LT(coded.size(), text.size() / 8);
}

TEST_F(TextStream, LargeTextsAreCodedInSegmentsThroughTheLibrary) {
    const Bytes data = mixedText(text::kSegmentBytes + 300000, 4);
    writeBytes(path("big.txt"), data);
    CodecRun run = runCompress(CompressFile, path("big.txt"), 3);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(loadLe32(run.output.data() + 18), text::kSegmentBytes);  // two segments
    run = runDecompress(DeCompressFile, run.output, true, path("stored"));
    ASSERT_EQ(run.result, 1);
    EXPECT_TRUE(run.output == data);
}

TEST_F(TextStream, PlainBrotliStreamsOfEarlierVersionsStillDecode) {
    if (!toolExists("brotli")) GTEST_SKIP() << "brotli missing";
    const Bytes data = mixedText(200000, 6);
    writeBytes(path("source"), data);
    ASSERT_EQ(shell(fillCommand("brotli -q 9 -c < {in} > {out}", path("source"), path("old"))), 0);
    for (bool fromFile : {false, true}) {
        CodecRun run = runDecompress(DeCompressFile, readBytes(path("old")), fromFile, path("stored"));
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.output == data);
    }
}

TEST_F(TextStream, SmallFilesMayUseBrotliAndStillRoundTrip) {
    // A short English sentence is where brotli's dictionary can win; either coder must restore it.
    const std::string s = "The quick brown fox jumps over the lazy dog, and then it rests in the shade.\n";
    writeBytes(path("short.txt"), Bytes(s.begin(), s.end()));
    CodecRun run = runCompress(CompressFile, path("short.txt"), 4);
    ASSERT_EQ(run.result, 1);
    ASSERT_GE(run.output.size(), 5u);
    EXPECT_TRUE(run.output[4] == 1 || run.output[4] == 2);
    run = runDecompress(DeCompressFile, run.output, false, "");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(std::string(run.output.begin(), run.output.end()), s);
}

// A file up to 256 KiB is coded whole before anything is handed over; the host hears from the
// codec meanwhile, and a stop ends the call there, before any coded byte.
TEST_F(TextStream, AStopWhileASmallFileIsCodedEndsTheCallBeforeAnyCodedByte) {
    const Bytes text = sampleData(256 * 1024, 14);
    writeBytes(path("small.txt"), text);
    const CodecRun run = runCompress(CompressFile, path("small.txt"), 3, /*stopAt=*/1);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.calls.size(), 2u);  // nothing after the stop
    EXPECT_TRUE(run.output.empty());
    EXPECT_LT(run.calls.back().done, int32_t(text.size()));
}

TEST_F(TextStream, HostileHeadersAreRefusedWithoutBigAllocations) {
    struct Case {
        const char* what;
        Bytes stream;
    };
    const Case cases[] = {
        {"memory beyond what the segment allows", textStream(1, 8, 1u << 20, 1000, 1000)},
        {"segment larger than the text", textStream(1, 8, 2048, 10, 1000)},
        {"no segment size", textStream(1, 8, 2048, 1000, 0)},
        {"order out of range", textStream(1, 99, 2048, 1000, 1000)},
        {"a huge text with nothing coded", textStream(1, 8, text::modelMemoryKiB(16 << 20), uint64_t(1) << 40, 16 << 20)},
    };
    for (const Case& c : cases) {
        CodecRun run = runDecompress(DeCompressFile, c.stream, false, "");
        EXPECT_EQ(run.result, 0) << c.what;
        EXPECT_TRUE(run.output.empty()) << c.what;
    }
}

}  // namespace
}  // namespace norvane::testing
