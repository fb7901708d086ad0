// Locating and parsing the ZIP directory (ZIP application note 4.3.12 - 4.3.16, 4.5).
#include "engine/formats/zip/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace norvane::engine {
namespace {

constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;

// "PK" or the protected "PL" form, then the two record bytes.
bool isSig(const uint8_t* p, uint8_t a, uint8_t b) {
    return p[0] == 'P' && (p[1] == 'K' || p[1] == 'L') && p[2] == a && p[3] == b;
}

struct EndRecord {
    int64_t position = -1;
    uint16_t disk = 0;
    uint32_t cdDisk = 0;
    uint64_t count = 0;
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0;
    int64_t zip64Position = -1;
};

bool findEndRecord(const FileSource& file, int64_t startOffset, EndRecord* end, ZipDirectory* dir) {
    const int64_t size = file.size();
    if (size - startOffset < static_cast<int64_t>(kEndSize)) return false;
    const int64_t span = std::min<int64_t>(size - startOffset, 0xFFFF + kEndSize);
    std::vector<uint8_t> tail(static_cast<size_t>(span));
    const int64_t base = size - span;
    if (!file.readExact(base, tail.data(), tail.size())) return false;
    for (int64_t i = span - static_cast<int64_t>(kEndSize); i >= 0; --i) {
        const uint8_t* p = tail.data() + i;
        if (!isSig(p, 5, 6)) continue;
        const uint16_t commentLen = loadLe16(p + 20);
        if (i + static_cast<int64_t>(kEndSize) + commentLen > span) continue;
        end->position = base + i;
        end->disk = loadLe16(p + 4);
        end->cdDisk = loadLe16(p + 6);
        end->count = loadLe16(p + 10);
        end->cdSize = loadLe32(p + 12);
        end->cdOffset = loadLe32(p + 16);
        dir->comment.assign(reinterpret_cast<const char*>(p + kEndSize), commentLen);
        dir->commentOffset = end->position + static_cast<int64_t>(kEndSize);
        dir->diskNumber = end->disk;
        break;
    }
    if (end->position < 0) return false;
    // zip64: a locator right in front of the end record points at the zip64 end record.
    uint8_t loc[20];
    if (end->position >= 20 && file.readExact(end->position - 20, loc, sizeof loc) && isSig(loc, 6, 7)) {
        const int64_t pos64 = static_cast<int64_t>(loadLe64(loc + 8));
        uint8_t rec[56];
        // The recorded offset ignores any stub in front; the record sits just before the locator.
        for (int64_t candidate : {pos64, end->position - 20 - 56}) {
            if (candidate >= 0 && file.readExact(candidate, rec, sizeof rec) && isSig(rec, 6, 6)) {
                end->zip64Position = candidate;
                end->disk = static_cast<uint16_t>(loadLe32(rec + 16));
                end->cdDisk = loadLe32(rec + 20);
                end->count = loadLe64(rec + 32);
                end->cdSize = loadLe64(rec + 40);
                end->cdOffset = loadLe64(rec + 48);
                dir->diskNumber = end->disk;
                break;
            }
        }
    }
    return true;
}

std::string unicodePath(const uint8_t* p, size_t len, const std::string& rawName) {
    // version 1, CRC-32 of the raw name, then the UTF-8 name
    if (len < 5 || p[0] != 1) return {};
    const uint32_t crc = loadLe32(p + 1);
    const uint32_t actual = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(rawName.data()), static_cast<uInt>(rawName.size())));
    if (crc != actual) return {};
    return std::string(reinterpret_cast<const char*>(p + 5), len - 5);
}

}  // namespace

void ParseExtraFields(const uint8_t* extra, size_t len, bool central, ZipEntryInfo* e) {
    size_t pos = 0;
    while (pos + 4 <= len) {
        const uint16_t id = loadLe16(extra + pos);
        const uint16_t size = loadLe16(extra + pos + 2);
        const uint8_t* d = extra + pos + 4;
        if (pos + 4 + size > len) break;
        if (id == 0x0001) {
            size_t at = 0;
            auto take = [&](uint64_t* field) {
                if (at + 8 <= size) {
                    *field = loadLe64(d + at);
                    at += 8;
                }
            };
            if (e->unpackedSize == kMax32) take(&e->unpackedSize);
            if (e->packedSize == kMax32) take(&e->packedSize);
            if (central && static_cast<uint64_t>(e->localOffset) == kMax32) {
                uint64_t off = 0;
                take(&off);
                e->localOffset = static_cast<int64_t>(off);
            }
            if (central && e->diskStart == 0xFFFF && at + 4 <= size) e->diskStart = loadLe32(d + at);
        } else if (id == 0x7075) {
            e->unicodeName = unicodePath(d, size, e->rawName);
        } else if (id == 0x5455 && size >= 5 && (d[0] & 1)) {
            e->unixMtime = static_cast<int32_t>(loadLe32(d + 1));
        } else if (id == 0x9901 && size >= 7) {
            e->aesVersion = loadLe16(d);
            e->aesStrength = d[4];
            e->aesMethod = loadLe16(d + 5);
        }
        pos += 4 + size;
    }
}

std::string UnicodePathField(const uint8_t* extra, size_t len, const std::string& rawName) {
    ZipEntryInfo e;
    e.rawName = rawName;
    ParseExtraFields(extra, len, false, &e);
    return e.unicodeName;
}

bool ReadCentralDirectory(const FileSource& file, int64_t startOffset, ZipDirectory* dir) {
    EndRecord end;
    if (!findEndRecord(file, startOffset, &end, dir)) return false;
    dir->endFound = true;
    // Where the directory really is: right in front of the (zip64) end record. The difference to
    // the recorded offset is the data in front of the archive.
    const int64_t endAt = end.zip64Position >= 0 ? end.zip64Position : end.position;
    if (end.cdSize > static_cast<uint64_t>(endAt)) return false;
    const bool split = file.partCount() > 1;
    // In a split set offsets count from the start of their part; there is no stub in front.
    const int64_t cdAt = split ? file.partStart(static_cast<int>(end.cdDisk)) + static_cast<int64_t>(end.cdOffset)
                               : endAt - static_cast<int64_t>(end.cdSize);
    int64_t shift = split ? 0 : cdAt - static_cast<int64_t>(end.cdOffset);
    if (shift < 0) return false;
    std::vector<uint8_t> cd(static_cast<size_t>(end.cdSize));
    if (!file.readExact(cdAt, cd.data(), cd.size())) return false;
    dir->entries.reserve(static_cast<size_t>(std::min<uint64_t>(end.count, cd.size() / kCentralSize)));
    size_t pos = 0;
    while (pos + kCentralSize <= cd.size()) {
        const uint8_t* p = cd.data() + pos;
        if (!isSig(p, 1, 2)) return false;
        const size_t nameLen = loadLe16(p + 28), extraLen = loadLe16(p + 30), commentLen = loadLe16(p + 32);
        if (pos + kCentralSize + nameLen + extraLen + commentLen > cd.size()) return false;
        ZipEntryInfo& e = dir->entries.emplace_back();
        e.versionMadeBy = loadLe16(p + 4);
        e.versionNeeded = loadLe16(p + 6);
        e.flags = loadLe16(p + 8);
        e.method = loadLe16(p + 10);
        e.dosTime = loadLe32(p + 12);
        e.crc = loadLe32(p + 16);
        e.packedSize = loadLe32(p + 20);
        e.unpackedSize = loadLe32(p + 24);
        e.internalAttr = loadLe16(p + 36);
        e.externalAttr = loadLe32(p + 38);
        e.localOffset = loadLe32(p + 42);
        e.diskStart = loadLe16(p + 34);
        e.rawName.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLen);
        if (extraLen) ParseExtraFields(p + kCentralSize + nameLen, extraLen, true, &e);
        e.localOffset += split ? file.partStart(static_cast<int>(e.diskStart)) : shift;
        pos += kCentralSize + nameLen + extraLen + commentLen;
    }
    if (pos != cd.size() && dir->entries.size() != end.count) return false;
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
        ParseExtraFields(var.data() + nameLen, extraLen, false, &e);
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
