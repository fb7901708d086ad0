// libCompressBwt: the codec contract, with the bzip2 tool as the reference.
#define CODEC_CONTRACT BwtContract
#include "common/testing/codec_contract.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libCompressBwt.so", /*ignoresTrailingInput=*/false,
        {
            {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},  // a block header, then nothing
            {'B', 'Z', 'h', '0', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},  // block size 0
            {'B', 'Z', 'h', '9', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        },
        "bzip2",
        "bzip2 -d -c < {in} > {out}",
        {"bzip2 -9 -c < {in} > {out}", "bzip2 -1 -c < {in} > {out}"}};
    return codec;
}

}  // namespace norvane::testing
