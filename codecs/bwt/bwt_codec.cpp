// libCompressBwt: Vqz method 6, the block-sorting codec. Its stream:
//   "NBS1" | u8 filter | u64 size | u32 block size | u32 blocks | one range-coded stream holding,
//   per block, its primary index (32 even bits) and its sorted bytes coded by SortedModel
// Filter 0: the blocks are the file's bytes. Filter 1: the file is one block holding a BMP of
// 24 or 32 bits per pixel whose pixels passed the predictor of bitmap_filter.h first. For
// bitmaps both are tried and the smaller kept (flat logos sort better unpredicted). Files up to
// 12 MiB are one block; larger ones are cut into 8 MiB blocks. A stream without the magic is
// a bzip2 stream, as earlier versions wrote them; those still decode.
// Every option codes the same way.
#include "codecs/bwt/bitmap_filter.h"
#include "codecs/bwt/block_sort.h"
#include "codecs/bwt/sorted_model.h"
#include "codecs/support/byte_feed.h"
#include "codecs/support/host_output.h"
#include "codecs/support/source_reader.h"
#include "codecs/support/stop_check.h"
#include "codecs/support/range_coder.h"
#include "common/byte_order.h"
#include "common/codec_driver.h"
#include "common/codec_io.h"
#include "norvane/codec.h"

#include <bzlib.h>

#include <cstring>
#include <memory>

namespace {

using namespace norvane;
using codec::CoderStatus;
using codec::SourceReader;
using codec::StreamCoder;

constexpr char kMagic[4] = {'N', 'B', 'S', '1'};
constexpr uint8_t kFilterNone = 0, kFilterBitmap = 1;
constexpr uint64_t kWholeBlockLimit = 12u << 20;
constexpr uint32_t kLargeBlock = 8u << 20;
constexpr size_t kHeadBytes = 4 + 1 + 8 + 4 + 4;

uint32_t blockSizeFor(uint64_t size) {
    return size <= kWholeBlockLimit ? uint32_t(std::max<uint64_t>(size, 1)) : kLargeBlock;
}

std::vector<uint8_t> streamHead(uint8_t filter, uint64_t size) {
    std::vector<uint8_t> head(kHeadBytes);
    std::memcpy(head.data(), kMagic, 4);
    head[4] = filter;
    storeLe64(head.data() + 5, size);
    storeLe32(head.data() + 13, blockSizeFor(size));
    const uint64_t blocks = size == 0 ? 0 : (size + blockSizeFor(size) - 1) / blockSizeFor(size);
    storeLe32(head.data() + 17, uint32_t(blocks));
    return head;
}

void codePrimary(codec::RangeEncoder& rc, uint32_t primary) {
    for (int i = 31; i >= 0; --i) rc.encodeBit(32768, int(primary >> i) & 1);
}

uint32_t decodePrimary(codec::RangeDecoder& rc) {
    uint32_t p = 0;
    for (int i = 0; i < 32; ++i) p = p << 1 | uint32_t(rc.decodeBit(32768));
    return p;
}

using Block = std::shared_ptr<std::vector<uint8_t>>;

// The block sort of block[0..n) into *sorted, on a thread of its own so that the host can stop it
// meanwhile. The primary index, or -1 when the sort failed or the host stopped.
int64_t sortStoppable(codec::StopCheck& stop, uint64_t done, const Block& block, size_t n,
                      std::vector<uint8_t>* sorted) {
    struct Result {
        std::vector<uint8_t> sorted;
        int64_t primary = -1;
    };
    auto result = std::make_shared<Result>();
    const auto work = [block, n, result](const std::atomic<bool>&) {
        result->sorted.resize(n);
        result->primary = bwt::sortBlock(block->data(), result->sorted.data(), n);
    };
    if (!codec::runAside(stop, done, work)) return -1;
    sorted->swap(result->sorted);
    return result->primary;
}

// One whole block in memory, sorted, then coded: stage `stage` of the `stages` of the call's work.
bool codeWhole(codec::StopCheck& stop, unsigned stage, unsigned stages, const Block& data, uint8_t filter,
               std::vector<uint8_t>* out) {
    stop.stage(stage, stages);
    std::vector<uint8_t> sorted;
    const int64_t primary = sortStoppable(stop, 0, data, data->size(), &sorted);
    if (primary < 0) return false;
    *out = streamHead(filter, data->size());
    codec::RangeEncoder rc(out);
    if (!data->empty()) codePrimary(rc, uint32_t(primary));
    bwt::SortedModel model;
    if (!model.encode(sorted.data(), sorted.size(), rc, [&](size_t done) { return stop.poll(done); }))
        return false;
    rc.finish();
    return true;
}

bool compressWhole(SourceReader& file, ChunkCallback cb) {
    codec::StopCheck stop(cb, file.size());
    auto data = std::make_shared<std::vector<uint8_t>>(size_t(file.size()));
    if (!file.read(data->data(), data->size())) return false;
    bwt::BitmapLayout layout;
    const bool bitmap = bwt::findBitmap(data->data(), data->size(), &layout);
    std::vector<uint8_t> best;
    if (!codeWhole(stop, 0, bitmap ? 2 : 1, data, kFilterNone, &best)) return false;
    if (bitmap) {
        bwt::predictPixels(data->data(), layout);
        std::vector<uint8_t> predicted;
        if (codeWhole(stop, 1, 2, data, kFilterBitmap, &predicted) && predicted.size() < best.size())
            best.swap(predicted);
        if (stop.stopped()) return false;
    }
    return stop.deliver(best);
}

// Larger files: sorted and coded one 8 MiB block at a time, handed on as they go.
bool compressBlocks(SourceReader& file, ChunkCallback cb) {
    const uint64_t size = file.size();
    codec::StopCheck stop(cb, size);
    const uint32_t block = kLargeBlock;
    const uint64_t blocks = (size + block - 1) / block;
    auto data = std::make_shared<std::vector<uint8_t>>(block);
    std::vector<uint8_t> sorted, out = streamHead(kFilterNone, size);
    codec::RangeEncoder rc(&out);
    bwt::SortedModel model;
    for (uint64_t b = 0; b < blocks; ++b) {
        const size_t n = size_t(std::min<uint64_t>(block, size - b * block));
        if (!file.read(data->data(), n)) return false;
        const int64_t primary = sortStoppable(stop, b * block, data, n, &sorted);
        if (primary < 0) return false;
        codePrimary(rc, uint32_t(primary));
        const bool going = model.encode(sorted.data(), n, rc, [&](size_t done) {
            const bool go = stop.report(b * block + done, out.data(), out.size());
            out.clear();
            return go;
        });
        if (!going) return false;
    }
    rc.finish();
    stop.report(size, out.data(), out.size());
    return true;
}

// Earlier versions' streams: bzip2.
class Bzip2Decoder : public StreamCoder {
public:
    ~Bzip2Decoder() override {
        if (ready_) BZ2_bzDecompressEnd(&stream_);
    }
    bool init() {
        ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
        return ready_;
    }
    CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen, bool) override {
        constexpr size_t kMaxStep = 1u << 30;  // bz_stream counts in unsigned int
        const size_t inStep = std::min(inLen, kMaxStep), outStep = std::min(outLen, kMaxStep);
        stream_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
        stream_.avail_in = unsigned(inStep);
        stream_.next_out = reinterpret_cast<char*>(out);
        stream_.avail_out = unsigned(outStep);
        const int ret = BZ2_bzDecompress(&stream_);
        const size_t usedIn = inStep - stream_.avail_in, usedOut = outStep - stream_.avail_out;
        in += usedIn;
        inLen -= usedIn;
        out += usedOut;
        outLen -= usedOut;
        if (ret == BZ_STREAM_END) return CoderStatus::Done;
        return ret == BZ_OK ? CoderStatus::More : CoderStatus::Failed;
    }

private:
    bool ready_ = false;
    bz_stream stream_{};
};

bool decodeSorted(StoredInput& input, ChunkCallback cb) {
    uint8_t head[kHeadBytes - 4];
    if (input.read(head, sizeof head) != sizeof head) return false;
    const uint8_t filter = head[0];
    const uint64_t size = loadLe64(head + 1);
    const uint32_t block = loadLe32(head + 9), blocks = loadLe32(head + 13);
    // Only the layout the encoder writes is accepted, so the sizes bound every allocation.
    if (size >= (uint64_t(1) << 31) || block != blockSizeFor(size) ||
        blocks != (size == 0 ? 0 : (size + block - 1) / block) || filter > kFilterBitmap ||
        (filter == kFilterBitmap && blocks != 1))
        return false;
    codec::StoredFeed feed(input);
    codec::RangeDecoder rc(feed);
    bwt::SortedModel model;
    codec::DecodedOutput out(cb, uint64_t(input.size()));
    std::vector<uint8_t> sorted, data;
    for (uint32_t b = 0; b < blocks; ++b) {
        const size_t n = size_t(std::min<uint64_t>(block, size - uint64_t(b) * block));
        sorted.resize(n);
        data.resize(n);
        const uint32_t primary = decodePrimary(rc);
        const auto keepGoing = [&] { return out.poll(kHeadBytes + feed.consumed()); };
        const auto poll = [&](size_t) { return keepGoing(); };
        if (!model.decode(rc, sorted.data(), n, poll) || !keepGoing() ||
            !bwt::unsortBlock(sorted.data(), data.data(), n, primary, keepGoing))
            return false;
        if (filter == kFilterBitmap) {
            bwt::BitmapLayout layout;
            if (!bwt::findBitmap(data.data(), n, &layout) || !bwt::restorePixels(data.data(), layout, keepGoing))
                return false;
        }
        if (!out.write(data.data(), n, kHeadBytes + feed.consumed())) return false;
    }
    if (rc.damaged() || !feed.atEnd() || feed.failed()) return false;
    out.finish();
    return true;
}

}  // namespace

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb) return 0;
        SourceReader file(para->sourcePath);
        if (!file.ok() || para->option < 1 || para->option > 4) return 0;
        const bool ok = file.size() <= kWholeBlockLimit ? compressWhole(file, cb)
                                                        : compressBlocks(file, cb);
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb) {
    try {
        if (!para || !cb || para->level < 1 || para->level > 4) return 0;
        StoredInput input(para);
        uint8_t magic[4];
        if (!input.ok()) return 0;
        if (input.size() < 4 || input.read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
            return codec::decompressFile(para, cb, []() -> std::unique_ptr<StreamCoder> {
                auto coder = std::make_unique<Bzip2Decoder>();
                if (!coder->init()) return nullptr;
                return coder;
            });
        return decodeSorted(input, cb) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
