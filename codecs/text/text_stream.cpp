// Header, segmentation and order choice around the context model.
#include "codecs/text/text_stream.h"

#include "codecs/support/byte_feed.h"
#include "common/byte_order.h"

#include <algorithm>
#include <memory>
#include <new>

namespace norvane::text {
namespace {

// The model needs up to about 20 bytes per text byte at high orders; past its memory it starts
// afresh, which costs compression but nothing else.
constexpr uint64_t kMemoryPerByte = 24;
// The 1 MiB base sets a floor on model memory. For a 1000-byte segment, 1000 * 24 + 1048576 =
// 1072576 bytes, which is 1047 KiB.
constexpr uint64_t kMemoryBase = uint64_t(1) << 20;
constexpr uint64_t kMemoryCap = uint64_t(512) << 20;

// Orders tried on a sample: short contexts suit logs and data with varying fields, long ones
// markup, source and text that repeats whole lines.
constexpr int kCandidateOrders[] = {12, 32};
// Only the first 64 KiB of the sample is trial-coded, once for each candidate order.
constexpr size_t kSampleBytes = 64 * 1024;

// Memory goes through modelMemoryKiB so that it is a whole number of KiB. The decoder rebuilds
// memoryBytes from the KiB field of the header, so both sides reserve the same block.
PpmParams paramsFor(int maxOrder, uint64_t segmentBytes) {
    PpmParams p;
    p.maxOrder = maxOrder;
    p.memoryBytes = uint64_t(modelMemoryKiB(segmentBytes)) << 10;
    return p;
}

}  // namespace

// With 24 bytes per text byte, the 512 MiB cap is reached at a segment of about 22 million bytes.
// An empty segment gets 1024 KiB.
uint32_t modelMemoryKiB(uint64_t segmentBytes) {
    const uint64_t bytes = std::clamp(segmentBytes * kMemoryPerByte + kMemoryBase, kMinModelMemory, kMemoryCap);
    return uint32_t(bytes >> 10);
}

int chooseOrder(const uint8_t* sample, size_t size) {
    size = std::min(size, kSampleBytes);
    // If every trial fails, the last candidate is kept. The strict comparison below keeps the
    // earlier order on a tie.
    int best = kCandidateOrders[std::size(kCandidateOrders) - 1];
    size_t bestSize = SIZE_MAX;
    std::vector<uint8_t> coded;
    for (int order : kCandidateOrders) {
        coded.clear();
        // Memory is sized for the sample, not for the whole file.
        if (ppmEncode(sample, size, paramsFor(order, size), &coded) && coded.size() < bestSize) {
            bestSize = coded.size();
            best = order;
        }
    }
    return best;
}

bool encodeText(uint64_t size, int maxOrder, const TextReader& read, std::vector<uint8_t>* out,
                const Progress& progress) {
    // Empty input gives a segment of 0. The header is still written, the loop never runs, and the
    // buffer gets one byte so the allocation is never zero-sized.
    const uint64_t segment = std::min<uint64_t>(size, kSegmentBytes);
    const PpmParams params = paramsFor(maxOrder, segment);
    uint8_t header[kHeaderBytes];
    // The header holds the order at offset 0, memory KiB at 1, total size at 5 and segment size at
    // 13, all little-endian. decodeText reads the same offsets.
    header[0] = uint8_t(maxOrder);
    storeLe32(header + 1, modelMemoryKiB(segment));
    storeLe64(header + 5, size);
    storeLe32(header + 13, uint32_t(segment));
    out->insert(out->end(), header, header + kHeaderBytes);

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[segment ? segment : 1]);
    if (!buffer) return false;
    // Each segment is a separate ppmEncode call, so the model starts afresh at every segment
    // boundary. Decoding must use the same segment size.
    for (uint64_t done = 0; done < size;) {
        const size_t n = size_t(std::min<uint64_t>(segment, size - done));
        if (!read(buffer.get(), n)) return false;
        Progress inSegment;
        if (progress.report) {
            inSegment.step = progress.step;
            // Positions within a segment are shifted by the bytes already done, so the caller sees
            // totals for the whole text.
            inSegment.report = [&](size_t pos) { return progress.report(size_t(done) + pos); };
        }
        if (!ppmEncode(buffer.get(), n, params, out, inSegment)) return false;
        done += n;
    }
    return true;
}

bool encodeText(const uint8_t* data, size_t size, int maxOrder, std::vector<uint8_t>* out,
                const Progress& progress) {
    size_t at = 0;
    // Successive reads take consecutive slices of data, because at moves forward by each request.
    return encodeText(size, maxOrder, [&](uint8_t* buffer, size_t n) {
        std::copy_n(data + at, n, buffer);
        at += n;
        return true;
    }, out, progress);
}

bool decodeText(ByteFeed& in, size_t piece, const TextSink& sink) {
    uint8_t header[kHeaderBytes];
    // Overrun is checked once, after all header bytes have been taken.
    for (uint8_t& b : header) b = in.next();
    if (in.overrun()) return false;
    const int maxOrder = header[0];
    const uint32_t memoryKiB = loadLe32(header + 1);
    const uint64_t size = loadLe64(header + 5);
    const uint64_t segment = loadLe32(header + 13);
    // A hostile header may ask for no more memory than an honest one for the same sizes.
    if (segment > kSegmentBytes || (size > 0 && segment == 0) || segment > size) return false;
    // Memory above what an honest coder derives from the segment is refused. A 1000-byte segment
    // allows at most 1047 KiB.
    if (memoryKiB > modelMemoryKiB(segment) || (uint64_t(memoryKiB) << 10) < kMinModelMemory) return false;
    PpmParams params;
    params.maxOrder = maxOrder;
    params.memoryBytes = uint64_t(memoryKiB) << 10;
    if (!params.valid()) return false;
    // A piece of 0 hands over only whole segments.
    if (piece == 0) piece = size_t(segment);

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[segment ? segment : 1]);
    if (!buffer) return false;
    for (uint64_t done = 0; done < size;) {
        const size_t n = size_t(std::min(segment, size - done));
        size_t handed = 0;
        Progress handOver;
        handOver.step = piece;
        // Each report hands over the bytes decoded since the previous one. The remainder of the
        // segment is handed over after ppmDecode returns.
        handOver.report = [&](size_t pos) {
            const bool go = sink(buffer.get() + handed, pos - handed);
            handed = pos;
            return go;
        };
        if (!ppmDecode(in, params, buffer.get(), n, handOver)) return false;
        if (handed < n && !sink(buffer.get() + handed, n - handed)) return false;
        done += n;
    }
    return true;
}

}  // namespace norvane::text
