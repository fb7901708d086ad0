// libCompressBwt: Vqz method 6, the block-sorting codec: one standard bzip2 stream (libbz2),
// which carries a CRC per block and one over the whole stream; nothing may follow it.
// bzip2 runs at nearly the same speed whatever its block size while a larger block sorts
// better, so every option (1..4) uses the largest block, 900 kB; the option changes nothing.
// Decoding memory is fixed by the block size in the stream header: at most about 3.6 MB.
#include "common/codec_driver.h"
#include "norvane/codec.h"

#include <bzlib.h>

namespace {

using norvane::codec::CoderStatus;
using norvane::codec::StreamCoder;

constexpr int kBlockSize100k = 9;
constexpr size_t kMaxStep = 1u << 30;  // bz_stream counts in unsigned int

class Bzip2Coder : public StreamCoder {
public:
    explicit Bzip2Coder(bool encoding) : encoding_(encoding) {}
    ~Bzip2Coder() override {
        if (!ready_) return;
        if (encoding_)
            BZ2_bzCompressEnd(&stream_);
        else
            BZ2_bzDecompressEnd(&stream_);
    }

    bool init() {
        ready_ = (encoding_ ? BZ2_bzCompressInit(&stream_, kBlockSize100k, 0, 0)
                            : BZ2_bzDecompressInit(&stream_, 0, 0)) == BZ_OK;
        return ready_;
    }

    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                     bool finishing) override {
        const size_t inStep = inLen < kMaxStep ? inLen : kMaxStep;
        const size_t outStep = outLen < kMaxStep ? outLen : kMaxStep;
        stream_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
        stream_.avail_in = static_cast<unsigned>(inStep);
        stream_.next_out = reinterpret_cast<char*>(out);
        stream_.avail_out = static_cast<unsigned>(outStep);
        int ret;
        if (encoding_) {
            // Once finishing has begun, libbz2 wants BZ_FINISH until the end, also with no input.
            ret = BZ2_bzCompress(&stream_, finishing ? BZ_FINISH : BZ_RUN);
        } else {
            ret = BZ2_bzDecompress(&stream_);
        }
        const size_t usedIn = inStep - stream_.avail_in, usedOut = outStep - stream_.avail_out;
        in += usedIn;
        inLen -= usedIn;
        out += usedOut;
        outLen -= usedOut;
        if (ret == BZ_STREAM_END) return CoderStatus::Done;
        return ret == BZ_OK || ret == BZ_RUN_OK || ret == BZ_FINISH_OK ? CoderStatus::More
                                                                       : CoderStatus::Failed;
    }

private:
    bool encoding_;
    bool ready_ = false;
    bz_stream stream_{};
};

std::unique_ptr<StreamCoder> makeCoder(bool encoding) {
    auto coder = std::make_unique<Bzip2Coder>(encoding);
    if (!coder->init()) return nullptr;
    return coder;
}

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback cb) {
    return norvane::codec::compressFile(para, cb, [](int, uint64_t) { return makeCoder(true); });
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback cb) {
    return norvane::codec::decompressFile(para, cb, [] { return makeCoder(false); });
}
