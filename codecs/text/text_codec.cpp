// libCompressText: Vqz method 2, the text codec. Its stream:
//   "NTX1" | coder byte | the coder's data
//   coder 1: the context model (text_stream.h), which codes text, markup, source and logs
//            20-30 % smaller than brotli's best and also beats order-32 PPMd on most of them;
//   coder 2: a standard brotli stream, kept for small files where brotli's built-in dictionary
//            does better.
// A stream without the magic is a plain brotli stream as earlier versions wrote them; those
// still decode. (Such a stream cannot begin with "NTX1": its first byte would end the brotli
// stream at once, with bytes left over, which brotli streams of ours never have.)
// Options (VqzLib passes level + 1): 1 and 2 code with order 6 and 12; 3 and 4 with order 32,
// or for files over 256 KiB the order that codes their first 64 KiB best, and try brotli on
// files up to 8 KiB.
#include "codecs/support/byte_feed.h"
#include "codecs/support/host_output.h"
#include "codecs/support/source_reader.h"
#include "codecs/support/stop_check.h"
#include "codecs/text/text_stream.h"
#include "common/codec_driver.h"
#include "common/codec_io.h"
#include "norvane/codec.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstring>

namespace {

using norvane::codec::CoderStatus;
using norvane::codec::StreamCoder;
using namespace norvane::text;
using namespace norvane::codec;

constexpr char kMagic[4] = {'N', 'T', 'X', '1'};
constexpr uint8_t kCoderModel = 1;
constexpr uint8_t kCoderBrotli = 2;
// Files up to this size are read whole and coded in memory (and their order chosen on all of it).
constexpr uint64_t kWholeFileLimit = 256 * 1024;
constexpr uint64_t kBrotliTrialLimit = 8 * 1024;

std::vector<uint8_t> streamStart(uint8_t coder) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(coder);
    return out;
}

int windowBitsFor(uint64_t size) {
    int bits = BROTLI_MIN_WINDOW_BITS;
    while (bits < BROTLI_MAX_WINDOW_BITS && (uint64_t{1} << bits) - 16 < size) ++bits;
    return bits;
}

bool brotliStream(const std::vector<uint8_t>& text, std::vector<uint8_t>* out) {
    size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<uint8_t> coded(size ? size : 64);
    size = coded.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, windowBitsFor(text.size()), BROTLI_MODE_TEXT, text.size(),
                               text.data(), &size, coded.data()))
        return false;
    out->insert(out->end(), coded.begin(), coded.begin() + ptrdiff_t(size));
    return true;
}

int fixedOrder(int option) { return option == 1 ? 6 : 12; }

bool compressSmall(SourceReader& file, int option, ChunkCallback cb) {
    std::vector<uint8_t> text(size_t(file.size()));
    if (!file.read(text.data(), text.size())) return false;
    StopCheck stop(cb, text.size());
    Progress progress;
    progress.step = kReportStep;
    progress.report = [&](size_t done) { return stop.poll(done); };
    const int order = option <= 2 ? fixedOrder(option) : kDefaultOrder;
    std::vector<uint8_t> best = streamStart(kCoderModel);
    if (!encodeText(text.data(), text.size(), order, &best, progress)) return false;
    if (option >= 3 && text.size() <= kBrotliTrialLimit) {
        std::vector<uint8_t> other = streamStart(kCoderBrotli);
        if (brotliStream(text, &other) && other.size() < best.size()) best.swap(other);
    }
    return stop.deliver(best);
}

bool compressLarge(SourceReader& file, int option, ChunkCallback cb) {
    const uint64_t size = file.size();
    StopCheck stop(cb, size);
    std::vector<uint8_t> sample(std::min<size_t>(size, kWholeFileLimit));
    if (!file.read(sample.data(), sample.size())) return false;
    if (!stop.poll(0)) return false;
    const int order = option <= 2 ? fixedOrder(option) : chooseOrder(sample.data(), sample.size());

    std::vector<uint8_t> out = streamStart(kCoderModel);
    size_t sampleUsed = 0;
    const TextReader read = [&](uint8_t* buffer, size_t n) {
        const size_t fromSample = std::min(n, sample.size() - sampleUsed);
        std::memcpy(buffer, sample.data() + sampleUsed, fromSample);
        sampleUsed += fromSample;
        return file.read(buffer + fromSample, n - fromSample);
    };
    Progress progress;
    progress.step = kReportStep;
    progress.report = [&](size_t done) {
        const bool go = stop.report(done, out.data(), out.size());
        out.clear();
        return go;
    };
    if (!encodeText(size, order, read, &out, progress)) return false;
    stop.report(size, out.data(), out.size());
    return true;
}

// Earlier versions' streams: brotli alone.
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

int32_t decodeLegacy(DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    return norvane::codec::decompressFile(para, cb, []() -> std::unique_ptr<StreamCoder> {
        auto coder = std::make_unique<BrotliDecoder>();
        if (!coder->init()) return nullptr;
        return coder;
    });
}

// Brotli data after our header, streamed from the stored input to the host.
bool decodeBrotli(norvane::StoredInput& input, DecodedOutput& out) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return false;
    std::vector<uint8_t> piece(64 * 1024), decoded(kDecodedPiece);
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    size_t inLen = 0;
    const uint8_t* in = piece.data();
    bool ok = true;
    while (ok && result != BROTLI_DECODER_RESULT_SUCCESS) {
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            inLen = input.read(piece.data(), piece.size());
            in = piece.data();
            if (inLen == 0) break;  // cut short
        }
        size_t outLen = decoded.size();
        uint8_t* next = decoded.data();
        result = BrotliDecoderDecompressStream(state, &inLen, &in, &outLen, &next, nullptr);
        if (result == BROTLI_DECODER_RESULT_ERROR) ok = false;
        const size_t produced = decoded.size() - outLen;
        if (ok && produced && !out.write(decoded.data(), produced, uint64_t(input.position()) - inLen)) ok = false;
    }
    BrotliDecoderDestroyInstance(state);
    return ok && result == BROTLI_DECODER_RESULT_SUCCESS && inLen == 0 && input.position() == input.size() &&
           !input.failed();
}

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb) return 0;
        SourceReader file(para->sourcePath);
        if (!file.ok() || para->option < 1 || para->option > 4) return 0;
        const bool ok = file.size() <= kWholeFileLimit ? compressSmall(file, para->option, cb)
                                                       : compressLarge(file, para->option, cb);
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb || para->level < 1 || para->level > 4) return 0;
        norvane::StoredInput input(para);
        if (!input.ok()) return 0;
        uint8_t start[5];
        if (input.size() < 5 || input.read(start, 5) != 5 || std::memcmp(start, kMagic, 4) != 0)
            return decodeLegacy(para, cb);
        DecodedOutput out(cb, uint64_t(input.size()));
        bool ok = false;
        if (start[4] == kCoderModel) {
            StoredFeed feed(input);
            ok = decodeText(feed, kDecodedPiece, [&](const uint8_t* data, size_t n) {
                return out.write(data, n, 5 + feed.consumed());
            }) && feed.atEnd() && !feed.failed();
        } else if (start[4] == kCoderBrotli) {
            ok = decodeBrotli(input, out);
        }
        if (!ok) return 0;
        out.finish();
        return 1;
    } catch (...) {
        return 0;
    }
}
