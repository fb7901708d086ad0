// libCompressText: Vqz method 2, the text codec: one standard brotli stream (RFC 7932). Brotli's
// context modelling and built-in dictionary of common words beat the LZMA codec's best setting on
// source code, markup, prose and logs (bench/text_codec_candidates.cpp, 51 MB of such files
// compressed one by one: quality 10 is 6.5 % smaller, quality 11 8.7 %, but takes 2.2 times as
// long). The stream ends with its last meta-block and nothing may follow it.
// Options (VqzLib passes level + 1): 1 -> quality 3, 2 -> quality 5 (fast), 3 -> quality 8,
// 4 -> quality 10: the best ratio that keeps level 3 about as fast as LZMA at its best.
// The window is the smallest that holds the whole file, at most 16 MiB (2^24, the standard
// limit, so no large-window extension is needed), which also bounds what a decoder reserves.
#include "common/codec_driver.h"
#include "norvane/codec.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace {

using norvane::codec::CoderStatus;
using norvane::codec::StreamCoder;

constexpr int kQualities[] = {0, 3, 5, 8, 10};

int windowBitsFor(uint64_t size) {
    int bits = BROTLI_MIN_WINDOW_BITS;
    while (bits < BROTLI_MAX_WINDOW_BITS && (uint64_t{1} << bits) - 16 < size) ++bits;
    return bits;
}

class BrotliEncoder : public StreamCoder {
public:
    ~BrotliEncoder() override {
        if (state_) BrotliEncoderDestroyInstance(state_);
    }

    bool init(int option, uint64_t size) {
        state_ = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
        return state_ && BrotliEncoderSetParameter(state_, BROTLI_PARAM_QUALITY, kQualities[option]) &&
               BrotliEncoderSetParameter(state_, BROTLI_PARAM_LGWIN, windowBitsFor(size)) &&
               BrotliEncoderSetParameter(state_, BROTLI_PARAM_MODE, BROTLI_MODE_TEXT) &&
               BrotliEncoderSetParameter(state_, BROTLI_PARAM_SIZE_HINT,
                                         static_cast<uint32_t>(size < (1u << 30) ? size : (1u << 30)));
    }

    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                     bool finishing) override {
        if (!BrotliEncoderCompressStream(state_, finishing ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS,
                                         &inLen, &in, &outLen, &out, nullptr))
            return CoderStatus::Failed;
        return finishing && BrotliEncoderIsFinished(state_) ? CoderStatus::Done : CoderStatus::More;
    }

private:
    BrotliEncoderState* state_ = nullptr;
};

class BrotliDecoder : public StreamCoder {
public:
    ~BrotliDecoder() override {
        if (state_) BrotliDecoderDestroyInstance(state_);
    }
    bool init() {
        state_ = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        return state_ != nullptr;
    }

    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, bool) override {
        switch (BrotliDecoderDecompressStream(state_, &inLen, &in, &outLen, &out, nullptr)) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            return CoderStatus::Done;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            return CoderStatus::More;
        default:
            return CoderStatus::Failed;
        }
    }

private:
    BrotliDecoderState* state_ = nullptr;
};

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback cb) {
    return norvane::codec::compressFile(para, cb, [](int option, uint64_t size) -> std::unique_ptr<StreamCoder> {
        auto coder = std::make_unique<BrotliEncoder>();
        if (!coder->init(option, size)) return nullptr;
        return coder;
    });
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback cb) {
    return norvane::codec::decompressFile(para, cb, []() -> std::unique_ptr<StreamCoder> {
        auto coder = std::make_unique<BrotliDecoder>();
        if (!coder->init()) return nullptr;
        return coder;
    });
}
