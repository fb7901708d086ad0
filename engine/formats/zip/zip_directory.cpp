// The reader's directory: the shared parser for the end record and the central records; the
// walk over the local headers for recovery.
#include "engine/formats/zip/zip_directory.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine {
namespace {

constexpr size_t kLocalSize = 30;
// The end record's search: its comment may be up to 65535 bytes long.
constexpr int64_t kEndSearch = 0xFFFF + 22;

bool isSig(const uint8_t* p, uint8_t a, uint8_t b) { return detect::isZipSignature(p, a, b); }

}  // namespace

bool ReadCentralDirectory(const FileSource& file, int64_t startOffset, ZipDirectory* dir) {
    const FileSourceBytes bytes(file);
    detect::ZipEnd end;
    if (!detect::FindZipEnd(bytes, startOffset, kEndSearch, true, &end)) return false;
    dir->endFound = true;
    dir->comment = end.comment;
    dir->commentOffset = end.commentOffset;
    dir->diskNumber = static_cast<uint16_t>(end.disk);
    detect::ZipDirectoryPlace place;
    if (!detect::LocateZipDirectory(bytes, end, &place)) return false;
    dir->directoryAt = place.at;
    if (!detect::ReadZipCentralRecords(bytes, end, place, &dir->entries)) return false;
    dir->centralFound = true;
    return true;
}

bool ScanLocalHeaders(const FileSource& file, int64_t startOffset, ZipDirectory* dir) {
    dir->entries.clear();
    const int64_t size = file.size();
    std::vector<uint8_t> buf(64 * 1024);
    // Finds the next local header signature at or after from; -1 when there is none.
    auto findSig = [&](int64_t from, uint8_t a, uint8_t b) -> int64_t {
        while (from + 4 <= size) {
            const int64_t got = file.readAt(from, buf.data(), buf.size());
            if (got < 4) return -1;
            for (int64_t i = 0; i + 4 <= got; ++i)
                if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == a && buf[i + 3] == b) return from + i;
            from += got - 3;
        }
        return -1;
    };
    int64_t pos = findSig(startOffset, 3, 4);
    while (pos >= 0 && pos + static_cast<int64_t>(kLocalSize) <= size) {
        uint8_t h[kLocalSize];
        if (!file.readExact(pos, h, sizeof h) || !isSig(h, 3, 4)) break;
        ZipEntryInfo e;
        e.versionNeeded = loadLe16(h + 4);
        e.flags = loadLe16(h + 6);
        e.method = loadLe16(h + 8);
        e.dosTime = loadLe32(h + 10);
        e.crc = loadLe32(h + 14);
        e.packedSize = loadLe32(h + 18);
        e.unpackedSize = loadLe32(h + 22);
        e.localOffset = pos;
        const size_t nameLen = loadLe16(h + 26), extraLen = loadLe16(h + 28);
        std::vector<uint8_t> var(nameLen + extraLen);
        if (!file.readExact(pos + static_cast<int64_t>(kLocalSize), var.data(), var.size())) break;
        e.rawName.assign(reinterpret_cast<const char*>(var.data()), nameLen);
        detect::ParseZipExtraFields(var.data() + nameLen, extraLen, false, &e);
        const int64_t dataAt = pos + static_cast<int64_t>(kLocalSize + nameLen + extraLen);
        int64_t next = -1;
        if (e.flags & 0x0008) {
            // Sizes follow the data: take the data up to the next descriptor that agrees with it.
            int64_t from = dataAt;
            for (;;) {
                const int64_t d = findSig(from, 7, 8);
                if (d < 0) break;
                uint8_t desc[24];
                const int64_t len = d - dataAt;
                if (file.readExact(d, desc, 16) && loadLe32(desc + 8) == static_cast<uint64_t>(len)) {
                    e.crc = loadLe32(desc + 4);
                    e.packedSize = loadLe32(desc + 8);
                    e.unpackedSize = loadLe32(desc + 12);
                    next = d + 16;
                    break;
                }
                if (file.readExact(d, desc, 24) && loadLe64(desc + 8) == static_cast<uint64_t>(len)) {
                    e.crc = loadLe32(desc + 4);
                    e.packedSize = loadLe64(desc + 8);
                    e.unpackedSize = loadLe64(desc + 16);
                    next = d + 24;
                    break;
                }
                from = d + 4;
            }
            if (next < 0) {
                next = findSig(dataAt, 3, 4);
                e.packedSize = static_cast<uint64_t>((next < 0 ? size : next) - dataAt);
            }
        } else {
            next = dataAt + static_cast<int64_t>(e.packedSize);
        }
        dir->entries.push_back(std::move(e));
        if (next < 0 || next > size) break;
        uint8_t sig[4];
        pos = file.readExact(next, sig, 4) && isSig(sig, 3, 4) ? next : findSig(next, 3, 4);
    }
    dir->localFound = !dir->entries.empty();
    return dir->localFound;
}

}  // namespace norvane::engine
