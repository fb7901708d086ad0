// libDeflate: the codec contract, with python's zlib (raw deflate, wbits -15) as the reference.
#define CODEC_CONTRACT DeflateContract
#include "common/testing/codec_contract.h"

namespace norvane::testing {

const CodecUnderTest& codecUnderTest() {
    static const CodecUnderTest codec{
        CompressFile, DeCompressFile, "libDeflate.so", /*ignoresTrailingInput=*/false,
        {
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // block type 3
            {0x01, 0x05, 0x00, 0x05, 0x00, 'a', 'b', 'c', 'd', 'e'},       // stored: LEN == NLEN
        },
        "python3",
        "python3 -c \"import sys,zlib; open(sys.argv[2],'wb').write(zlib.decompress(open(sys.argv[1],'rb').read(), -15))\" {in} {out}",
        {
            "python3 -c \"import sys,zlib; c=zlib.compressobj(9, zlib.DEFLATED, -15); "
            "open(sys.argv[2],'wb').write(c.compress(open(sys.argv[1],'rb').read())+c.flush())\" {in} {out}",
            "python3 -c \"import sys,zlib; c=zlib.compressobj(1, zlib.DEFLATED, -15); "
            "open(sys.argv[2],'wb').write(c.compress(open(sys.argv[1],'rb').read())+c.flush())\" {in} {out}",
        }};
    return codec;
}

}  // namespace norvane::testing
