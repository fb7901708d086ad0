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
#include "codecs/support/range_coder.h"
#include "common/byte_order.h"
#include "common/codec_driver.h"
#include "common/codec_io.h"
#include "norvane/codec.h"

#include <bzlib.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace norvane;
using codec::CoderStatus;
using codec::StreamCoder;

constexpr char kMagic[4] = {'N', 'B', 'S', '1'};
constexpr uint8_t kFilterNone = 0, kFilterBitmap = 1;
constexpr uint64_t kWholeBlockLimit = 12u << 20;
constexpr uint32_t kLargeBlock = 8u << 20;
constexpr size_t kHeadBytes = 4 + 1 + 8 + 4 + 4;

class FileReader {
public:
    explicit FileReader(const char* path) {
        if (!path) return;
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = uint64_t(st.st_size);
            ok_ = true;
        }
    }
    ~FileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool ok() const { return ok_; }
    uint64_t size() const { return size_; }
    bool read(uint8_t* buffer, size_t n) {
        while (n > 0) {
            const ssize_t got = ::read(fd_, buffer, n);
            if (got <= 0) return false;
            buffer += got;
            n -= size_t(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool ok_ = false;
};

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

// One whole block in memory: sorted, then coded.
bool codeWhole(const std::vector<uint8_t>& data, uint8_t filter, std::vector<uint8_t>* out) {
    std::vector<uint8_t> sorted(data.size());
    const int64_t primary = bwt::sortBlock(data.data(), sorted.data(), data.size());
    if (primary < 0) return false;
    *out = streamHead(filter, data.size());
    codec::RangeEncoder rc(out);
    if (!data.empty()) codePrimary(rc, uint32_t(primary));
    bwt::SortedModel model;
    model.encode(sorted.data(), sorted.size(), rc);
    rc.finish();
    return true;
}

bool compressWhole(FileReader& file, ChunkCallback cb) {
    std::vector<uint8_t> data(size_t(file.size())), best;
    if (!file.read(data.data(), data.size()) || !codeWhole(data, kFilterNone, &best)) return false;
    bwt::BitmapLayout layout;
    if (bwt::findBitmap(data.data(), data.size(), &layout)) {
        bwt::predictPixels(data.data(), layout);
        std::vector<uint8_t> predicted;
        if (codeWhole(data, kFilterBitmap, &predicted) && predicted.size() < best.size()) best.swap(predicted);
    }
    return codec::deliverCoded(cb, file.size(), best);
}

// Larger files: sorted and coded one 8 MiB block at a time, handed on as they go.
bool compressBlocks(FileReader& file, ChunkCallback cb) {
    const uint64_t size = file.size();
    const uint32_t block = kLargeBlock;
    const uint64_t blocks = (size + block - 1) / block;
    std::vector<uint8_t> data(block), sorted(block), out = streamHead(kFilterNone, size);
    codec::RangeEncoder rc(&out);
    bwt::SortedModel model;
    for (uint64_t b = 0; b < blocks; ++b) {
        const size_t n = size_t(std::min<uint64_t>(block, size - b * block));
        if (!file.read(data.data(), n)) return false;
        const int64_t primary = bwt::sortBlock(data.data(), sorted.data(), n);
        if (primary < 0) return false;
        codePrimary(rc, uint32_t(primary));
        const bool going = model.encode(sorted.data(), n, rc, [&](size_t done) {
            const bool go = codec::callHost(cb, size, b * block + done, out.data(), out.size());
            out.clear();
            return go;
        });
        if (!going) return false;
    }
    rc.finish();
    codec::callHost(cb, size, size, out.data(), out.size());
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
        if (!model.decode(rc, sorted.data(), n) || !bwt::unsortBlock(sorted.data(), data.data(), n, primary))
            return false;
        if (filter == kFilterBitmap) {
            bwt::BitmapLayout layout;
            if (!bwt::findBitmap(data.data(), n, &layout)) return false;
            bwt::restorePixels(data.data(), layout);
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
        FileReader file(para->sourcePath);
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
