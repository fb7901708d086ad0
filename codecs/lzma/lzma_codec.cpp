// libLzmaCodec: whole-file LZMA on liblzma, in the stream layout Vqz method 1 stores: the
// property byte (pb*5+lp)*9+lc, the 32-bit little-endian dictionary size, then raw LZMA data that
// ends with the end marker (no uncompressed size anywhere).
//
// Encoder: lc 3, lp 0, pb 2, 1 MiB dictionary, binary-tree match finder with 2-byte hashing (BT2),
// so every stream starts 5D 00 00 10 00. Options map onto liblzma's settings as
//   1 fast    -> LZMA_MODE_FAST,   nice_len 32  (32 "fast bytes", the classic default)
//   2 normal  -> LZMA_MODE_NORMAL, nice_len 32
//   3, 4 max  -> LZMA_MODE_NORMAL, nice_len 273 (longest matches, best ratio)
// with the match finder's search depth left to liblzma (it derives it from nice_len).
// An empty file gives the five property bytes and the range coder's flush, without an end
// marker; nothing ever needs to decode that.
//
// Decoder: any property byte up to 224 whose lc + lp is at most 4 (liblzma's limit; our encoder
// writes lc + lp = 3), and a window of the stored dictionary size, at least 4 KiB and at most
// 64 MiB: a hostile header cannot make it reserve more, while every stream this library writes
// (1 MiB) and the usual larger dictionaries still decode. Decoding stops at the end marker.
#include "common/codec_driver.h"
#include "norvane/codec.h"

#include <algorithm>
#include <lzma.h>

namespace {

using norvane::codec::CoderStatus;
using norvane::codec::StreamCoder;

constexpr uint32_t kDictionarySize = 1u << 20;
constexpr uint32_t kMinWindow = 4096;
constexpr uint32_t kMaxWindow = 64u << 20;
constexpr size_t kHeaderSize = 5;

// The shared part of the liblzma encoder and decoder: one lzma_stream driven with next/avail.
class LzmaStream {
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&stream_); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    lzma_stream* get() { return &stream_; }

    lzma_ret run(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                 lzma_action action) {
        stream_.next_in = in;
        stream_.avail_in = inLen;
        stream_.next_out = out;
        stream_.avail_out = outLen;
        const lzma_ret ret = lzma_code(&stream_, action);
        in = stream_.next_in;
        inLen = stream_.avail_in;
        out = stream_.next_out;
        outLen = stream_.avail_out;
        return ret;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

// Copies pending header bytes into the output; true when all of them are out.
bool emitPending(const uint8_t* header, size_t size, size_t& sent, uint8_t*& out, size_t& outLen) {
    const size_t n = std::min(size - sent, outLen);
    std::copy_n(header + sent, n, out);
    sent += n;
    out += n;
    outLen -= n;
    return sent == size;
}

class LzmaEncoder : public StreamCoder {
public:
    bool init(int option, uint64_t sourceSize) {
        lzma_options_lzma opt{};
        if (lzma_lzma_preset(&opt, 6)) return false;
        opt.dict_size = kDictionarySize;
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
        opt.mf = LZMA_MF_BT2;
        opt.mode = option == 1 ? LZMA_MODE_FAST : LZMA_MODE_NORMAL;
        opt.nice_len = option >= 3 ? 273 : 32;
        opt.depth = 0;
        // An empty file gets no end marker: the known-size variant of the filter writes only the
        // range coder's flush.
        lzma_filter filters[2] = {
            {sourceSize == 0 ? LZMA_FILTER_LZMA1EXT : LZMA_FILTER_LZMA1, &opt},
            {LZMA_VLI_UNKNOWN, nullptr}};
        if (sourceSize == 0) opt.ext_flags = 0;
        // The property bytes are those of the plain filter; the variant only changes the ending.
        lzma_filter plain[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_encode(plain, header_) != LZMA_OK) return false;
        return lzma_raw_encoder(stream_.get(), filters) == LZMA_OK;
    }

    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                     bool finishing) override {
        if (!emitPending(header_, kHeaderSize, headerSent_, out, outLen)) return CoderStatus::More;
        const lzma_ret ret = stream_.run(in, inLen, out, outLen, finishing ? LZMA_FINISH : LZMA_RUN);
        if (ret == LZMA_STREAM_END) return CoderStatus::Done;
        return ret == LZMA_OK ? CoderStatus::More : CoderStatus::Failed;
    }

private:
    LzmaStream stream_;
    uint8_t header_[kHeaderSize] = {};
    size_t headerSent_ = 0;
};

class LzmaDecoder : public StreamCoder {
public:
    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                     bool finishing) override {
        if (headerRead_ < kHeaderSize) {
            const size_t n = std::min(kHeaderSize - headerRead_, inLen);
            std::copy_n(in, n, header_ + headerRead_);
            headerRead_ += n;
            in += n;
            inLen -= n;
            if (headerRead_ < kHeaderSize) return finishing ? CoderStatus::Failed : CoderStatus::More;
            if (!start()) return CoderStatus::Failed;
        }
        const lzma_ret ret = stream_.run(in, inLen, out, outLen, finishing ? LZMA_FINISH : LZMA_RUN);
        if (ret == LZMA_STREAM_END) return CoderStatus::Done;
        return ret == LZMA_OK ? CoderStatus::More : CoderStatus::Failed;
    }

    // The end marker closes the stream; what follows it is not read.
    bool allowsTrailingInput() const override { return true; }

private:
    bool start() {
        const uint8_t props = header_[0];
        if (props >= 225) return false;  // pb above 4
        lzma_options_lzma opt{};
        opt.lc = props % 9;
        opt.lp = (props / 9) % 5;
        opt.pb = props / 45;
        if (opt.lc + opt.lp > LZMA_LCLP_MAX) return false;
        const uint32_t dictionary = static_cast<uint32_t>(header_[1]) |
                                    static_cast<uint32_t>(header_[2]) << 8 |
                                    static_cast<uint32_t>(header_[3]) << 16 |
                                    static_cast<uint32_t>(header_[4]) << 24;
        opt.dict_size = std::clamp(dictionary, kMinWindow, kMaxWindow);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        return lzma_raw_decoder(stream_.get(), filters) == LZMA_OK;
    }

    LzmaStream stream_;
    uint8_t header_[kHeaderSize] = {};
    size_t headerRead_ = 0;
};

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback cb) {
    return norvane::codec::compressFile(
        para, cb, [](int option, uint64_t size) -> std::unique_ptr<StreamCoder> {
            auto encoder = std::make_unique<LzmaEncoder>();
            if (!encoder->init(option, size)) return nullptr;
            return encoder;
        });
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback cb) {
    return norvane::codec::decompressFile(
        para, cb, [] { return std::make_unique<LzmaDecoder>(); });
}
