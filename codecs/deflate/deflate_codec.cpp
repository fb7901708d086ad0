// libDeflate: Vqz method 5, a raw deflate stream (RFC 1951, no zlib or gzip wrapper) on zlib.
// The stream checks itself as far as deflate can: it must end with its final block, and nothing
// may follow it. Options map to zlib levels: 1 -> 1 (fastest), 2 -> 6 (zlib's default),
// 3 -> 8, 4 -> 9 (best); always a 32 KiB window and the largest hash memory (memLevel 9).
// Decoding needs only zlib's fixed 32 KiB window, whatever the input.
#include "common/codec_driver.h"
#include "norvane/codec.h"

#include <zlib.h>

namespace {

using norvane::codec::CoderStatus;
using norvane::codec::StreamCoder;

constexpr int kRawWindowBits = -15;
constexpr int kLevels[] = {0, 1, 6, 8, 9};

// zlib's z_stream counts in uInt: hand it at most this much per call.
constexpr size_t kMaxStep = 1u << 30;

class ZlibCoder : public StreamCoder {
public:
    explicit ZlibCoder(bool encoding) : encoding_(encoding) {}
    ~ZlibCoder() override {
        if (!ready_) return;
        if (encoding_)
            deflateEnd(&stream_);
        else
            inflateEnd(&stream_);
    }

    bool initEncoder(int option) {
        ready_ = deflateInit2(&stream_, kLevels[option], Z_DEFLATED, kRawWindowBits, 9,
                              Z_DEFAULT_STRATEGY) == Z_OK;
        return ready_;
    }
    bool initDecoder() {
        ready_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK;
        return ready_;
    }

    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                     bool finishing) override {
        const size_t inStep = inLen < kMaxStep ? inLen : kMaxStep;
        const size_t outStep = outLen < kMaxStep ? outLen : kMaxStep;
        stream_.next_in = const_cast<Bytef*>(in);
        stream_.avail_in = static_cast<uInt>(inStep);
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(outStep);
        const int ret = encoding_ ? deflate(&stream_, finishing ? Z_FINISH : Z_NO_FLUSH)
                                  : inflate(&stream_, Z_NO_FLUSH);
        const size_t usedIn = inStep - stream_.avail_in, usedOut = outStep - stream_.avail_out;
        in += usedIn;
        inLen -= usedIn;
        out += usedOut;
        outLen -= usedOut;
        if (ret == Z_STREAM_END) return CoderStatus::Done;
        // Z_BUF_ERROR only says this call could not move; the driver judges a stall.
        return ret == Z_OK || ret == Z_BUF_ERROR ? CoderStatus::More : CoderStatus::Failed;
    }

private:
    bool encoding_;
    bool ready_ = false;
    z_stream stream_{};
};

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback cb) {
    return norvane::codec::compressFile(para, cb, [](int option, uint64_t) -> std::unique_ptr<StreamCoder> {
        auto coder = std::make_unique<ZlibCoder>(true);
        if (!coder->initEncoder(option)) return nullptr;
        return coder;
    });
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback cb) {
    return norvane::codec::decompressFile(para, cb, []() -> std::unique_ptr<StreamCoder> {
        auto coder = std::make_unique<ZlibCoder>(false);
        if (!coder->initDecoder()) return nullptr;
        return coder;
    });
}
