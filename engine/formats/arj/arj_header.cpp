// Field offsets are counted from the byte after the basic header size, where the basic header
// (and its CRC) begins.
#include "engine/formats/arj/arj_header.h"

#include "common/byte_order.h"
#include "common/crc.h"

#include <cstring>
#include <vector>

namespace norvane::engine::arj {
namespace {

constexpr uint16_t kMaxBasicHeader = 2600;
constexpr uint8_t kMinFirstSize = 30;

std::string textAt(const uint8_t* p, size_t n, size_t* used) {
    const void* nul = std::memchr(p, 0, n);
    const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n;
    *used = nul ? len + 1 : n;
    return std::string(reinterpret_cast<const char*>(p), len);
}

}  // namespace

// Resets *out, then reads the 0x60 0xEA mark and the basic header size. It checks the basic header
// against its CRC-32, unpacks the fixed fields and then skips the extended headers to find where
// the data starts. A size of 0 is the end of the archive.
HeaderStatus ReadArjHeader(const FileSource& file, int64_t offset, ArjHeader* out) {
    *out = ArjHeader{};
    out->offset = offset;
    uint8_t head[4];
    const int64_t got = file.readAt(offset, head, sizeof head);
    // A read error is reported as truncation.
    if (got < 0) return HeaderStatus::Truncated;
    if (got < 4) return got == 0 ? HeaderStatus::End : HeaderStatus::Truncated;
    if (head[0] != 0x60 || head[1] != 0xEA) return HeaderStatus::Damaged;
    const uint16_t basicSize = loadLe16(head + 2);
    if (basicSize == 0) return HeaderStatus::End;
    if (basicSize > kMaxBasicHeader || basicSize < kMinFirstSize + 2) return HeaderStatus::Damaged;
    // Holds the basic header followed by its stored CRC-32, which must equal the CRC-32 of the
    // first basicSize bytes.
    std::vector<uint8_t> b(basicSize + 4u);
    if (!file.readExact(offset + 4, b.data(), b.size())) return HeaderStatus::Truncated;
    if (crc32(b.data(), basicSize) != loadLe32(&b[basicSize])) return HeaderStatus::Damaged;
    const uint8_t firstSize = b[0];
    // The first size covers the fixed fields: 30 bytes keeps every fixed offset read below, up to
    // b[28], inside the header.
    if (firstSize < kMinFirstSize || firstSize > basicSize) return HeaderStatus::Damaged;
    out->version = b[1];
    out->minVersion = b[2];
    out->host = b[3];
    out->flags = b[4];
    out->method = b[5];
    out->fileType = b[6];
    out->passwordModifier = b[7];
    out->dosTime = loadLe32(&b[8]);
    out->packedSize = loadLe32(&b[12]);
    out->originalSize = loadLe32(&b[16]);
    out->crc = loadLe32(&b[20]);
    out->accessMode = loadLe16(&b[26]);
    if (out->fileType == kTypeMain) out->encryptionVersion = b[28];
    // The extended position sits just after the 30 fixed bytes and is read only when the first
    // size leaves room for its 4 bytes.
    if (out->fileType != kTypeMain && (out->flags & kFlagExtFile) && firstSize >= kMinFirstSize + 4)
        out->extendedPosition = loadLe32(&b[kMinFirstSize]);
    size_t used = 0;
    // The name follows the fixed part. The comment is read only if bytes remain after the name's
    // NUL.
    out->name = textAt(&b[firstSize], basicSize - firstSize, &used);
    const size_t commentAt = firstSize + used;
    if (commentAt < basicSize) out->comment = textAt(&b[commentAt], basicSize - commentAt, &used);
    // Extended headers: a 16-bit size (0 ends them), the data and its CRC-32.
    int64_t at = offset + 4 + basicSize + 4;
    // More than 65 extended headers count as damage.
    for (int guard = 0;; ++guard) {
        uint8_t sizeField[2];
        if (guard > 64) return HeaderStatus::Damaged;
        if (!file.readExact(at, sizeField, 2)) return HeaderStatus::Truncated;
        const uint16_t extSize = loadLe16(sizeField);
        at += 2;
        if (extSize == 0) break;
        // Skips the data and its 4-byte CRC, which is not checked here.
        at += extSize + 4;
        if (at > file.size()) return HeaderStatus::Truncated;
    }
    out->dataOffset = at;
    return HeaderStatus::Header;
}

// Scans up to limit bytes from `from` for the mark and confirms each hit with a full header read.
// Returns the first main header's offset, or -1.
int64_t FindArjMainHeader(const FileSource& file, int64_t from, int64_t limit) {
    // Each read takes 2 bytes more than the 64 KiB step, so a mark split across two blocks is
    // still seen.
    std::vector<uint8_t> block(64 * 1024 + 2);
    const int64_t stop = std::min(file.size(), from + limit);
    for (int64_t base = from; base < stop; base += 64 * 1024) {
        const int64_t got = file.readAt(base, block.data(), block.size());
        for (int64_t i = 0; i + 1 < got && base + i < stop; ++i) {
            if (block[static_cast<size_t>(i)] != 0x60 || block[static_cast<size_t>(i) + 1] != 0xEA) continue;
            ArjHeader h;
            if (ReadArjHeader(file, base + i, &h) == HeaderStatus::Header && h.fileType == kTypeMain) return base + i;
        }
    }
    return -1;
}

}  // namespace norvane::engine::arj
