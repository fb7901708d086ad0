// libCompressText: the codec contract, with the brotli tool as the reference.
#define CODEC_CONTRACT TextContract
#include "common/testing/codec_contract.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libCompressText.so", /*ignoresTrailingInput=*/false,
        {
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
            {0x1B, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00},  // huge meta-block, no data
        },
        "brotli",
        "brotli -d -c < {in} > {out}",
        {"brotli -q 11 -w 24 -c < {in} > {out}", "brotli -q 1 -c < {in} > {out}"}};
    return codec;
}

}  // namespace norvane::testing
