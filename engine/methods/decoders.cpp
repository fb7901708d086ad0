// zlib, libbz2 and liblzma driven through one loop shape: fill the input buffer, decode into a
// fixed output buffer, hand the output to the sink, until the stream's end or an error.
#include "engine/methods/decoders.h"

#include "engine/model/error_codes.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace norvane::engine {
namespace {

constexpr size_t kInBuf = 64 * 1024;
constexpr size_t kOutBuf = 256 * 1024;

struct Buffers {
    std::vector<uint8_t> in = std::vector<uint8_t>(kInBuf);
    std::vector<uint8_t> out = std::vector<uint8_t>(kOutBuf);
};

}  // namespace

int DecodeErrorCode(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok: return 0;
        case DecodeStatus::Corrupt: return errDecompression;
        case DecodeStatus::Truncated: return errUnexpectedEof;
        case DecodeStatus::ReadError: return errReadingFile;
        case DecodeStatus::Stopped: return errUserCanceled;
    }
    return errUnknown;
}

DecodeStatus copyStored(ByteSource& in, DataSink& out) {
    std::vector<uint8_t> buf(kOutBuf);
    for (;;) {
        const int64_t got = in.read(buf.data(), buf.size());
        if (got < 0) return DecodeStatus::ReadError;
        if (got == 0) return DecodeStatus::Ok;
        if (!out.write(buf.data(), static_cast<size_t>(got))) return DecodeStatus::Stopped;
    }
}

DecodeStatus inflateRaw(ByteSource& in, DataSink& out) {
    Buffers b;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return DecodeStatus::Corrupt;
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    bool inputEnded = false;
    for (;;) {
        if (z.avail_in == 0 && !inputEnded) {
            const int64_t got = in.read(b.in.data(), b.in.size());
            if (got < 0) return DecodeStatus::ReadError;
            inputEnded = got == 0;
            z.next_in = b.in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = b.out.data();
        z.avail_out = static_cast<uInt>(b.out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = b.out.size() - z.avail_out;
        if (produced && !out.write(b.out.data(), produced)) return DecodeStatus::Stopped;
        if (rc == Z_STREAM_END) return DecodeStatus::Ok;
        if (rc == Z_BUF_ERROR && inputEnded) return DecodeStatus::Truncated;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return DecodeStatus::Corrupt;
    }
}

DecodeStatus decodeBzip2(ByteSource& in, DataSink& out) {
    Buffers b;
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return DecodeStatus::Corrupt;
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&z, BZ2_bzDecompressEnd);
    bool inputEnded = false;
    for (;;) {
        if (z.avail_in == 0 && !inputEnded) {
            const int64_t got = in.read(b.in.data(), b.in.size());
            if (got < 0) return DecodeStatus::ReadError;
            inputEnded = got == 0;
            z.next_in = reinterpret_cast<char*>(b.in.data());
            z.avail_in = static_cast<unsigned>(got);
        }
        z.next_out = reinterpret_cast<char*>(b.out.data());
        z.avail_out = static_cast<unsigned>(b.out.size());
        const int rc = BZ2_bzDecompress(&z);
        const size_t produced = b.out.size() - z.avail_out;
        if (produced && !out.write(b.out.data(), produced)) return DecodeStatus::Stopped;
        if (rc == BZ_STREAM_END) return DecodeStatus::Ok;
        if (rc != BZ_OK) return DecodeStatus::Corrupt;
        if (inputEnded && z.avail_in == 0 && produced == 0) return DecodeStatus::Truncated;
    }
}

namespace {

// Runs an initialised liblzma stream to its end. A stream without an end marker ends when
// `limit` bytes were produced.
DecodeStatus runLzma(lzma_stream& z, ByteSource& in, DataSink& out, uint64_t limit) {
    Buffers b;
    bool inputEnded = false;
    uint64_t total = 0;
    for (;;) {
        if (z.avail_in == 0 && !inputEnded) {
            const int64_t got = in.read(b.in.data(), b.in.size());
            if (got < 0) return DecodeStatus::ReadError;
            inputEnded = got == 0;
            z.next_in = b.in.data();
            z.avail_in = static_cast<size_t>(got);
        }
        z.next_out = b.out.data();
        z.avail_out = b.out.size();
        const lzma_ret rc = lzma_code(&z, inputEnded ? LZMA_FINISH : LZMA_RUN);
        const size_t produced = b.out.size() - z.avail_out;
        total += produced;
        if (produced && !out.write(b.out.data(), produced)) return DecodeStatus::Stopped;
        if (rc == LZMA_STREAM_END) return DecodeStatus::Ok;
        if (rc == LZMA_BUF_ERROR) return DecodeStatus::Truncated;
        if (rc != LZMA_OK) return DecodeStatus::Corrupt;
        if (total > limit) return DecodeStatus::Corrupt;
        if (inputEnded && z.avail_in == 0 && produced == 0) return DecodeStatus::Truncated;
    }
}

}  // namespace

DecodeStatus decodeZipLzma(ByteSource& in, DataSink& out, uint64_t unpackedSize) {
    uint8_t head[9];
    size_t have = 0;
    while (have < sizeof head) {
        const int64_t got = in.read(head + have, sizeof head - have);
        if (got < 0) return DecodeStatus::ReadError;
        if (got == 0) return DecodeStatus::Truncated;
        have += static_cast<size_t>(got);
    }
    if (loadLe16(head + 2) != 5) return DecodeStatus::Corrupt;
    lzma_filter props{LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&props, nullptr, head + 4, 5) != LZMA_OK) return DecodeStatus::Corrupt;
    lzma_options_lzma opts = *static_cast<lzma_options_lzma*>(props.options);
    free(props.options);
    // LZMA1EXT knows the size and accepts an end marker too, as ZIP writers differ here.
    opts.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    opts.ext_size_low = static_cast<uint32_t>(unpackedSize);
    opts.ext_size_high = static_cast<uint32_t>(unpackedSize >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&z, filters) != LZMA_OK) return DecodeStatus::Corrupt;
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&z, lzma_end);
    return runLzma(z, in, out, unpackedSize);
}

DecodeStatus decodeXz(ByteSource& in, DataSink& out) {
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&z, UINT64_MAX, 0) != LZMA_OK) return DecodeStatus::Corrupt;
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&z, lzma_end);
    return runLzma(z, in, out, UINT64_MAX);
}

}  // namespace norvane::engine
