// Signature scan. Each block is read with a few bytes beyond its end so that a header starting
// near the end of a block is still recognised; positions are only taken from inside the block.
#include "engine/detect/signature_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/detect/zip_end_record.h"

namespace norvane::detect {

namespace {

constexpr size_t kBlockSize = 32768;
constexpr int kMaxBlocks = 11;
constexpr size_t kLookahead = 8;  // the longest test reads 8 bytes from P

enum class Verdict { None, Hit, DropBlock };

bool at(const std::vector<uint8_t>& buf, size_t i, const char* text, size_t n) {
    return i + n <= buf.size() && std::memcmp(buf.data() + i, text, n) == 0;
}

Verdict testPosition(const std::vector<uint8_t>& buf, size_t i, size_t blockLen, int64_t pos,
                     int64_t scanStart, ScanHit& hit) {
    auto found = [&](TArcType type, int64_t offset) {
        hit.found = true;
        hit.type = type;
        hit.offset = offset;
        return Verdict::Hit;
    };
    const uint8_t c = buf[i];
    // The ACE header's magic sits 7 bytes into it, an LHA method tag 2 bytes in; a magic too
    // close to the file's start for its header to fit is no header.
    if (c == '*' && pos >= 7 && at(buf, i, "**ACE", 5))
        return found(pos == 7 ? atAce : atAceExe, pos - 7);
    if (c == '-' && pos >= 2 && i + 5 <= buf.size() && buf[i + 1] == 'l' && buf[i + 2] == 'h' &&
        buf[i + 4] == '-')
        return found(pos == 2 ? atLha : atLhaExe, pos - 2);
    if (c == 'B' && at(buf, i, "BH\x05\x07", 4) && !at(buf, i + 4, "\x0F\x94\xC3\x84", 4))
        return found(pos == 0 ? atBh : atBhExe, pos);
    if (c == 'M' && at(buf, i, "MSCF\0\0\0\0", 8)) {
        if (scanStart == 0) return Verdict::DropBlock;
        return found(pos == 0 ? atCab : atCabExe, pos);
    }
    if (c == 'P' && at(buf, i, "PK\x03\x04", 4) && !at(buf, i + 4, "\x74\x0B\x3D\x00", 4)) {
        found(scanStart != 0 ? atZipExe : atZip, pos);
        hit.zipLocal = true;
        return Verdict::Hit;
    }
    if (c == 'R' && at(buf, i, "Rar!", 4)) return found(pos == 0 ? atRar : atRarExe, pos);
    if (c == 0x60 && i + 4 <= blockLen && buf[i + 1] == 0xEA) {
        // 60 EA, the basic header's length, the header, its CRC-32 and the extended-header
        // length: the next header's 60 EA must follow, and all of it inside this block.
        size_t length = loadLe16(buf.data() + i + 2);
        size_t next = i + length + 10;
        if (next + 2 <= blockLen && buf[next] == 0x60 && buf[next + 1] == 0xEA)
            return found(pos == 0 ? atArj : atArjExe, pos);
    }
    return Verdict::None;
}

}  // namespace

ScanHit ScanForSignatures(FileReader& file, int64_t startOffset) {
    ScanHit hit;
    std::vector<uint8_t> buf;
    for (int block = 0; block < kMaxBlocks; ++block) {
        int64_t base = startOffset + static_cast<int64_t>(block) * static_cast<int64_t>(kBlockSize);
        if (base >= file.size()) break;
        file.readAt(base, kBlockSize + kLookahead, buf);
        size_t blockLen = std::min(buf.size(), kBlockSize);
        for (size_t i = 0; i < blockLen; ++i) {
            Verdict v = testPosition(buf, i, blockLen, base + static_cast<int64_t>(i), startOffset,
                                     hit);
            if (v == Verdict::Hit) return hit;
            if (v == Verdict::DropBlock) break;
        }
    }
    return hit;
}

}  // namespace norvane::detect
