// libdeflate, chunk by chunk.
#include "codecs/deflate/deflate_chunks.h"

#include "codecs/deflate/libdeflate_handle.h"
#include "codecs/support/host_output.h"
#include "codecs/support/stop_check.h"
#include "common/byte_order.h"
#include "common/codec_io.h"

#include <algorithm>
#include <memory>

namespace norvane::catchall {

// Writes a 12-byte head (data size, chunk size) after whatever `out` already holds, then appends
// each chunk as a length-prefixed raw deflate stream. Each chunk gets its own compressor, so
// chunks are independent. Any failed chunk returns false with `out` partly filled.
bool encodeDeflate(const std::shared_ptr<const std::vector<uint8_t>>& data, int level, std::vector<uint8_t>* out,
                   codec::StopCheck& stop) {
    const size_t size = data->size();
    // The size is clamped to at least 1 and at most kDeflateChunk. For example, 3 MiB gives one 3
    // MiB chunk, and 20 MiB gives chunks of 8, 8 and 4 MiB. An empty file stores chunk 1 and no
    // chunks, which is what decodeDeflate's check expects.
    const uint32_t chunk = uint32_t(std::min<uint64_t>(std::max<size_t>(size, 1), kDeflateChunk));
    uint8_t head[12];
    storeLe64(head, size);
    storeLe32(head + 8, chunk);
    out->insert(out->end(), head, head + 12);
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = std::min<size_t>(chunk, size - at);
        auto coded = std::make_shared<std::vector<uint8_t>>();
        // The work holds its own shared references to the data and to the result buffer.
        const auto work = [data, at, n, level, coded](const std::atomic<bool>&) {
            const DeflateCompressor c = makeDeflateCompressor(level);
            if (!c) return;
            coded->resize(libdeflate_deflate_compress_bound(c.get(), n));
            // libdeflate returns 0 when the output does not fit, so `coded` is then emptied and
            // the check below reports failure.
            coded->resize(libdeflate_deflate_compress(c.get(), data->data() + at, n, coded->data(), coded->size()));
        };
        if (!codec::runAside(stop, at, work) || coded->empty()) return false;
        uint8_t length[4];
        storeLe32(length, uint32_t(coded->size()));
        out->insert(out->end(), length, length + 4);
        out->insert(out->end(), coded->begin(), coded->end());
    }
    return true;
}

bool decodeDeflate(StoredInput& input, codec::DecodedOutput& out) {
    uint8_t head[12];
    if (input.read(head, 12) != 12) return false;
    const uint64_t size = loadLe64(head);
    const uint32_t chunk = loadLe32(head + 8);
    // The chunk size must be exactly what encodeDeflate would store for this size, so a forged
    // head cannot set an odd chunk size.
    if (chunk != std::min<uint64_t>(std::max<uint64_t>(size, 1), kDeflateChunk)) return false;
    const DeflateDecompressor d(libdeflate_alloc_decompressor());
    if (!d) return false;
    std::vector<uint8_t> coded, decoded;
    for (uint64_t done = 0; done < size;) {
        const size_t n = size_t(std::min<uint64_t>(chunk, size - done));
        uint8_t length[4];
        if (input.read(length, 4) != 4) return false;
        const uint32_t m = loadLe32(length);
        // Deflate cannot grow data by more than a few bytes per 64 KiB stored block.
        if (m == 0 || m > n + n / 1000 + 64 || int64_t(m) > input.size() - input.position()) return false;
        coded.resize(m);
        decoded.resize(n);
        if (input.read(coded.data(), m) != m) return false;
        size_t usedIn = 0, madeOut = 0;
        // The stream must use every coded byte and rebuild exactly n bytes, so no slack hides
        // inside a chunk record.
        if (libdeflate_deflate_decompress_ex(d.get(), coded.data(), m, decoded.data(), n, &usedIn, &madeOut) !=
                LIBDEFLATE_SUCCESS ||
            usedIn != m || madeOut != n)
            return false;
        if (!out.write(decoded.data(), n, uint64_t(input.position()))) return false;
        done += n;
    }
    // Nothing may follow the last chunk.
    return input.position() == input.size() && !input.failed();
}

}  // namespace norvane::catchall
