// libDeflate: Vqz method 5, the catch-all codec. It receives every file no other rule takes, so
// it looks at the bytes and picks a coder: JPEG data is recompressed exactly (the image codec's
// JPEG XL path, verified by rebuilding), ELF and PE executables go through a branch filter for
// their machine (x86 / x86-64 or ARM64) into LZMA2 (x86 code also through the branch split of
// x86_split.h, whichever is smaller), text goes to the text codec's context model,
// data that shrinks nowhere is kept as it is, and anything else becomes the smaller of raw
// deflate at libdeflate's strongest and LZMA2 (LZMA2 left out where lzma2_trial.h finds that
// it cannot win). The stream's first byte names the coder (see
// include/norvane/codec.h); its values all have bits 1 and 2 set, a block type no raw deflate
// stream can begin with, so streams of earlier versions (plain raw deflate) still decode.
// Options (VqzLib passes level + 1; 1..4): how hard each coder tries.
#include "codecs/deflate/content_kind.h"
#include "codecs/deflate/deflate_chunks.h"
#include "codecs/deflate/lzma2_coder.h"
#include "codecs/deflate/lzma2_trial.h"
#include "codecs/deflate/x86_split.h"
#include "codecs/image/jpeg_picture.h"
#include "codecs/image/jxl_coding.h"
#include "codecs/support/host_output.h"
#include "codecs/support/source_reader.h"
#include "codecs/support/stop_check.h"
#include "codecs/support/byte_feed.h"
#include "codecs/text/text_stream.h"
#include "common/byte_order.h"
#include "common/codec_driver.h"
#include "common/codec_io.h"
#include "norvane/codec.h"

#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

using norvane::codec::SourceReader;
using norvane::codec::StopCheck;

using namespace norvane::catchall;
using norvane::codec::DecodedOutput;

enum Coder : uint8_t {
    kStored = 0x06,
    kDeflate = 0x07,
    kLzma2 = 0x0E,
    kX86Lzma2 = 0x0F,
    kArm64Lzma2 = 0x16,
    kJpeg = 0x17,
    kText = 0x1E,
    kX86Split = 0x1F,
};

// Up to this size x86 code is coded both ways (branch filter, branch split) and the smaller kept;
// larger code goes through the split alone. On the corpus's 84 executables the filter never came
// out smaller, while its second LZMA2 pass doubled the time.
constexpr uint64_t kBothWaysLimit = uint64_t(256) << 10;

// Larger files are not read whole: they stream through LZMA2 alone.
constexpr uint64_t kInMemoryLimit = uint64_t(128) << 20;

DataReader memoryReader(const uint8_t* data) {
    return [data, at = size_t(0)](uint8_t* buffer, size_t n) mutable {
        std::memcpy(buffer, data + at, n);
        at += n;
        return true;
    };
}

std::vector<uint8_t> withCoder(uint8_t coder) { return {coder}; }

BranchFilter filterFor(Content content) {
    return content == Content::X86Code ? BranchFilter::X86
         : content == Content::Arm64Code ? BranchFilter::Arm64 : BranchFilter::None;
}

uint8_t lzmaCoderFor(BranchFilter filter) {
    return filter == BranchFilter::X86 ? kX86Lzma2 : filter == BranchFilter::Arm64 ? kArm64Lzma2 : kLzma2;
}

using Shared = std::shared_ptr<const std::vector<uint8_t>>;

// libjxl recompresses in one call: aside, so that the host can stop it meanwhile.
bool recompressJpegAside(const Shared& data, int option, std::vector<uint8_t>* best, StopCheck& stop) {
    auto coded = std::make_shared<std::vector<uint8_t>>(*best);
    const auto code = [data, option, coded] { return norvane::image::compressJpeg(*data, option, coded.get()); };
    if (!norvane::image::runAside([&] { return stop.poll(0); }, code)) return false;
    best->swap(*coded);
    return true;
}

// Codes the whole file in memory; the stop check hears from every pass over it.
bool codeInMemory(const Shared& shared, int option, std::vector<uint8_t>* best, StopCheck& stop) {
    const std::vector<uint8_t>& data = *shared;
    const auto poll = [&](uint64_t done) { return stop.poll(done); };
    Content content = classify(data.data(), data.size());
    if (content == Content::Jpeg) {
        *best = withCoder(kJpeg);
        if (recompressJpegAside(shared, option, best, stop)) return true;
        if (stop.stopped()) return false;
        content = Content::Other;  // a JPEG the recompression cannot restore exactly
    }
    if (content == Content::Incompressible) {
        *best = withCoder(kStored);
        best->insert(best->end(), data.begin(), data.end());
        return true;
    }
    if (content == Content::Text) {
        if (!stop.poll(0)) return false;
        const int order = option <= 2 ? (option == 1 ? 6 : 12)
                        : data.size() > (256u << 10) ? norvane::text::chooseOrder(data.data(), data.size())
                                                     : norvane::text::kDefaultOrder;
        *best = withCoder(kText);
        norvane::text::Progress progress;
        progress.step = norvane::codec::kReportStep;
        progress.report = poll;
        return norvane::text::encodeText(data.data(), data.size(), order, best, progress);
    }
    const BranchFilter filter = filterFor(content);
    if (content == Content::X86Code) {
        const bool bothWays = data.size() <= kBothWaysLimit;
        stop.stage(0, bothWays ? 2 : 1);
        *best = withCoder(kX86Split);
        if (!encodeX86Split(data.data(), data.size(), option, best, poll)) return false;
        if (!bothWays) return true;
        stop.stage(1, 2);
        std::vector<uint8_t> filtered = withCoder(kX86Lzma2);
        if (encodeLzma2(data.size(), filter, option, memoryReader(data.data()), &filtered, poll) &&
            filtered.size() < best->size())
            best->swap(filtered);
        return !stop.stopped();
    }
    const bool withDeflate = filter == BranchFilter::None;
    const bool withLzma2 = !withDeflate || lzma2MayWin(data.data(), data.size(), option);
    const unsigned passes = withDeflate && withLzma2 ? 2 : 1;
    if (withLzma2) {
        stop.stage(0, passes);
        *best = withCoder(lzmaCoderFor(filter));
        if (!encodeLzma2(data.size(), filter, option, memoryReader(data.data()), best, poll)) return false;
    }
    if (withDeflate) {
        static constexpr int kDeflateLevels[] = {0, 6, 9, 12, 12};
        stop.stage(passes - 1, passes);
        std::vector<uint8_t> deflated = withCoder(kDeflate);
        const bool coded = encodeDeflate(shared, kDeflateLevels[option], &deflated, stop);
        if (stop.stopped() || (!coded && !withLzma2)) return false;
        if (coded && (!withLzma2 || deflated.size() < best->size())) best->swap(deflated);
    }
    return true;
}

// A file too large to hold: LZMA2 (behind a branch filter when its header says executable),
// handed to the host as it is made.
bool codeStreaming(SourceReader& file, int option, ChunkCallback cb) {
    const uint64_t size = file.size();
    std::vector<uint8_t> head(4096);
    if (!file.read(head.data(), head.size())) return false;
    Content content = Content::Other;
    switch (executableMachine(head.data(), head.size())) {
    case Machine::X86: content = Content::X86Code; break;
    case Machine::Arm64: content = Content::Arm64Code; break;
    case Machine::None: break;
    }
    const BranchFilter filter = filterFor(content);
    std::vector<uint8_t> out = withCoder(lzmaCoderFor(filter));
    bool headUsed = false;
    const DataReader read = [&](uint8_t* buffer, size_t n) {
        if (!headUsed) {  // the first call asks for exactly the first 4096 bytes
            headUsed = true;
            std::memcpy(buffer, head.data(), n);
            return n == head.size();
        }
        return file.read(buffer, n);
    };
    StopCheck stop(cb, size);
    const EncodeReport report = [&](uint64_t done) {
        const bool go = stop.report(done, out.data(), out.size());
        out.clear();
        return go;
    };
    if (!encodeLzma2(size, filter, option, read, &out, report)) return false;
    stop.report(size, out.data(), out.size());
    return true;
}

// Streams of earlier versions: raw deflate alone, decoded with zlib.
class ZlibInflater : public norvane::codec::StreamCoder {
public:
    ~ZlibInflater() override {
        if (ready_) inflateEnd(&stream_);
    }
    bool init() {
        ready_ = inflateInit2(&stream_, -15) == Z_OK;
        return ready_;
    }
    norvane::codec::CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                                     bool) override {
        constexpr size_t kMaxStep = 1u << 30;  // z_stream counts in uInt
        const size_t inStep = std::min(inLen, kMaxStep), outStep = std::min(outLen, kMaxStep);
        stream_.next_in = const_cast<Bytef*>(in);
        stream_.avail_in = uInt(inStep);
        stream_.next_out = out;
        stream_.avail_out = uInt(outStep);
        const int ret = inflate(&stream_, Z_NO_FLUSH);
        const size_t usedIn = inStep - stream_.avail_in, usedOut = outStep - stream_.avail_out;
        in += usedIn;
        inLen -= usedIn;
        out += usedOut;
        outLen -= usedOut;
        if (ret == Z_STREAM_END) return norvane::codec::CoderStatus::Done;
        return ret == Z_OK || ret == Z_BUF_ERROR ? norvane::codec::CoderStatus::More
                                                 : norvane::codec::CoderStatus::Failed;
    }

private:
    bool ready_ = false;
    z_stream stream_{};
};

bool decodeStored(norvane::StoredInput& input, DecodedOutput& out) {
    std::vector<uint8_t> piece(norvane::codec::kDecodedPiece);
    while (size_t n = input.read(piece.data(), piece.size()))
        if (!out.write(piece.data(), n, uint64_t(input.position()))) return false;
    return !input.failed();
}

// Decodes a whole in-memory record aside (the host may stop it meanwhile) and hands the result on.
bool decodeAside(norvane::StoredInput& input, DecodedOutput& out, const std::shared_ptr<const std::vector<uint8_t>>& record,
                 bool (*decode)(const std::vector<uint8_t>& record, std::vector<uint8_t>* file)) {
    auto file = std::make_shared<std::vector<uint8_t>>();
    const uint64_t done = uint64_t(input.position());
    const auto work = [record, file, decode] { return decode(*record, file.get()); };
    return norvane::image::runAside([&] { return out.poll(done); }, work) &&
           out.write(file->data(), file->size(), uint64_t(input.size()));
}

bool decodeJpeg(norvane::StoredInput& input, DecodedOutput& out) {
    auto record = std::make_shared<std::vector<uint8_t>>();
    if (!input.readRest(record.get()) || record->size() < 4) return false;
    // Recompression saves a fifth or so; a record promising far more than its data is hostile.
    if (norvane::loadLe32(record->data()) > 4 * uint64_t(record->size()) + (1u << 20)) return false;
    return decodeAside(input, out, record, [](const std::vector<uint8_t>& r, std::vector<uint8_t>* jpeg) {
        return norvane::image::decompressJpeg(r.data(), r.size(), jpeg);
    });
}

bool decodeSplit(norvane::StoredInput& input, DecodedOutput& out) {
    auto body = std::make_shared<std::vector<uint8_t>>();
    if (!input.readRest(body.get())) return false;
    return decodeAside(input, out, body, [](const std::vector<uint8_t>& b, std::vector<uint8_t>* code) {
        return decodeX86Split(b.data(), b.size(), code);
    });
}

bool decodeText(norvane::StoredInput& input, DecodedOutput& out) {
    norvane::codec::StoredFeed feed(input);
    return norvane::text::decodeText(feed, norvane::codec::kDecodedPiece, [&](const uint8_t* data, size_t n) {
        return out.write(data, n, 1 + feed.consumed());
    }) && feed.atEnd() && !feed.failed();
}

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb) return 0;
        SourceReader file(para->sourcePath);
        if (!file.ok() || para->option < 1 || para->option > 4) return 0;
        if (file.size() > kInMemoryLimit) return codeStreaming(file, para->option, cb) ? 1 : 0;
        auto data = std::make_shared<std::vector<uint8_t>>(size_t(file.size()));
        std::vector<uint8_t> coded;
        StopCheck stop(cb, data->size());
        if (!file.read(data->data(), data->size()) || !codeInMemory(data, para->option, &coded, stop)) return 0;
        return stop.deliver(coded) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb || para->level < 1 || para->level > 4) return 0;
        norvane::StoredInput input(para);
        uint8_t coder = 0;
        if (!input.ok() || input.read(&coder, 1) != 1) return 0;
        DecodedOutput out(cb, uint64_t(input.size()));
        bool ok;
        switch (coder) {
        case kStored: ok = decodeStored(input, out); break;
        case kDeflate: ok = decodeDeflate(input, out); break;
        case kLzma2: ok = decodeLzma2(input, BranchFilter::None, out); break;
        case kX86Lzma2: ok = decodeLzma2(input, BranchFilter::X86, out); break;
        case kArm64Lzma2: ok = decodeLzma2(input, BranchFilter::Arm64, out); break;
        case kJpeg: ok = decodeJpeg(input, out); break;
        case kText: ok = decodeText(input, out); break;
        case kX86Split: ok = decodeSplit(input, out); break;
        default:
            return norvane::codec::decompressFile(para, cb, []() -> std::unique_ptr<norvane::codec::StreamCoder> {
                auto coder = std::make_unique<ZlibInflater>();
                if (!coder->init()) return nullptr;
                return coder;
            });
        }
        if (!ok) return 0;
        out.finish();
        return 1;
    } catch (...) {
        return 0;
    }
}
