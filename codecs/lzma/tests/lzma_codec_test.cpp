// libLzmaCodec: the codec contract, the stream layout, and agreement with standard LZMA tools
// (xz's .lzma format is our layout with an 8-byte size field after the property bytes).
#define CODEC_CONTRACT LzmaContract
#include "common/testing/codec_contract.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libLzmaCodec.so", /*ignoresTrailingInput=*/true,
        {
            {0xE1, 0x00, 0x00, 0x10, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78},  // pb 5
            {0x05, 0x00, 0x00, 0x10, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78},  // lc 5: beyond liblzma
            {0x5D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04},  // 4 GiB dictionary
            {0x5D, 0x00, 0x00, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // bad first code byte
        },
        "xz",
        // python's raw LZMA1 decoder, given the settings from the property bytes
        "python3 -c \"import lzma,sys; d=open(sys.argv[1],'rb').read(); p=d[0]; "
        "f=[{'id':lzma.FILTER_LZMA1,'dict_size':int.from_bytes(d[1:5],'little'),'lc':p%9,'lp':p//9%5,'pb':p//45}]; "
        "open(sys.argv[2],'wb').write(lzma.decompress(d[5:],format=lzma.FORMAT_RAW,filters=f))\" {in} {out}",
        // xz's .lzma files are our layout plus an 8-byte size field after the property bytes;
        // -0 writes a 256 KiB dictionary, -6 an 8 MiB one.
        {"xz --format=lzma -0 -c < {in} > {out}.x && (head -c 5 {out}.x; tail -c +14 {out}.x) > {out}",
         "xz --format=lzma -6 -c < {in} > {out}.x && (head -c 5 {out}.x; tail -c +14 {out}.x) > {out}"}};
    return codec;
}

namespace {

class LzmaStream : public TempFolderTest {};

// .lzma = our 5 property bytes + 8-byte little-endian size (all FF: unknown) + the data.
Bytes toLzmaFile(const Bytes& stream) {
    Bytes out(stream.begin(), stream.begin() + 5);
    out.insert(out.end(), 8, 0xFF);
    out.insert(out.end(), stream.begin() + 5, stream.end());
    return out;
}

TEST_F(LzmaStream, StartsWithTheFixedPropertiesAndDecodesWithXz) {
    if (!toolExists("xz")) GTEST_SKIP() << "xz missing";
    const Bytes data = sampleData(300000, 11);
    writeBytes(path("source"), data);
    for (int option = 1; option <= 4; ++option) {
        SCOPED_TRACE("option " + std::to_string(option));
        CodecRun run = runCompress(CompressFile, path("source"), option);
        ASSERT_EQ(run.result, 1);
        ASSERT_GE(run.output.size(), 5u);
        EXPECT_EQ(Bytes(run.output.begin(), run.output.begin() + 5), (Bytes{0x5D, 0x00, 0x00, 0x10, 0x00}));
        writeBytes(path("s.lzma"), toLzmaFile(run.output));
        ASSERT_EQ(shell(fillCommand("xz --format=lzma --decompress --stdout {in} > {out}", path("s.lzma"),
                                    path("xz.out"))), 0);
        EXPECT_TRUE(readBytes(path("xz.out")) == data);
    }
}

TEST_F(LzmaStream, EmptyFileGivesPropertiesAndFlushWithoutEndMarker) {
    writeBytes(path("empty"), {});
    CodecRun run = runCompress(CompressFile, path("empty"), 2);
    EXPECT_EQ(run.result, 1);
    // Five property bytes, then the range coder's five flush bytes of an empty range.
    EXPECT_EQ(run.output, (Bytes{0x5D, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].total, 0);
    EXPECT_EQ(run.calls[0].done, 0);
}

}  // namespace
}  // namespace norvane::testing
