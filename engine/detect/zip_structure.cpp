// The ZIP directory parser. Every length taken from the file is checked against what the file
// holds before it is used, so a damaged record never makes us read or allocate past its end.
#include "engine/detect/zip_structure.h"

#include "common/byte_order.h"
#include "common/crc.h"

#include <algorithm>

namespace norvane::detect {
namespace {

// Fixed sizes of the end record, zip64 locator, zip64 end record, central record and local header,
// without their variable-length names, extras and comments.
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// A 32-bit or 16-bit field at its maximum means the real value is kept in a zip64 record or extra
// field; FindZipEnd and the extra-field parser test for exactly these values.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFF;

// The zip64 end record named by the locator right in front of the end record, if any.
void readZip64End(const ZipBytes& file, ZipEnd* end) {
    // The locator sits in the 20 bytes right before the end record, so a record nearer the file's
    // start cannot have one.
    if (end->position < static_cast<int64_t>(kLocatorSize)) return;
    const int64_t locatorAt = end->position - static_cast<int64_t>(kLocatorSize);
    uint8_t loc[kLocatorSize];
    if (!file.read(locatorAt, loc, sizeof loc) || !isZipSignature(loc, 6, 7)) return;
    // zip64Named is set as soon as a locator is seen, even when neither candidate below holds a
    // zip64 end record.
    end->zip64Named = true;
    const uint64_t recorded = loadLe64(loc + 8);
    // The recorded place counts from the archive's start, which data in front moves.
    const int64_t candidates[] = {
        recorded + kZip64EndSize <= static_cast<uint64_t>(locatorAt) ? static_cast<int64_t>(recorded) : -1,
        locatorAt - static_cast<int64_t>(kZip64EndSize)};
    // The recorded place is tried first, then the spot right before the locator, where a 56-byte
    // record lies however much data precedes the archive; e.g. 100 leading bytes and a recorded
    // 500 put the record at 600, which only the second candidate finds.
    for (const int64_t at : candidates) {
        uint8_t rec[kZip64EndSize];
        if (at < 0 || !file.read(at, rec, sizeof rec) || !isZipSignature(rec, 6, 6)) continue;
        end->zip64Position = at;
        // These values replace the 16- and 32-bit ones read from the end record, whether or not
        // those were at their maximum.
        end->disk = loadLe32(rec + 16);
        end->directoryDisk = loadLe32(rec + 20);
        end->entryCount = loadLe64(rec + 32);
        end->directorySize = loadLe64(rec + 40);
        end->directoryOffset = loadLe64(rec + 48);
        return;
    }
}

std::string unicodePath(const uint8_t* p, size_t len, const std::string& rawName) {
    // version 1, CRC-32 of the raw name, then the UTF-8 name
    if (len < 5 || p[0] != 1) return {};
    // A CRC that does not match the raw name means the name was changed after the field was
    // written, so the field is ignored and an empty string returned.
    if (loadLe32(p + 1) != crc32(rawName.data(), rawName.size())) return {};
    return std::string(reinterpret_cast<const char*>(p + 5), len - 5);
}

}  // namespace

bool FindZipEnd(const ZipBytes& file, int64_t from, int64_t window, bool commentMustFit, ZipEnd* end) {
    *end = ZipEnd{};
    const int64_t size = file.size();
    // The window counts back from the end but never before from; e.g. a 1,000-byte file with from
    // 1 and window 32,768 is read from byte 1, 999 bytes in all.
    const int64_t base = std::max(from, size - window);
    // Fewer than 22 bytes cannot hold an end record.
    if (size - base < static_cast<int64_t>(kEndSize)) return false;
    std::vector<uint8_t> tail(static_cast<size_t>(size - base));
    if (!file.read(base, tail.data(), tail.size())) return false;
    const int64_t span = static_cast<int64_t>(tail.size());
    // Scanning backwards makes the last candidate in the window win, so an earlier end record is
    // passed over when a later one exists.
    for (int64_t i = span - static_cast<int64_t>(kEndSize); i >= 0; --i) {
        const uint8_t* p = tail.data() + i;
        if (!isZipSignature(p, 5, 6)) continue;
        const uint16_t commentLength = loadLe16(p + 20);
        const bool fits = i + static_cast<int64_t>(kEndSize) + commentLength <= span;
        // With commentMustFit false, a record whose comment runs past the end of the file is still
        // taken, and only the bytes present become its comment.
        if (commentMustFit && !fits) continue;
        end->position = base + i;
        end->disk = loadLe16(p + 4);
        end->directoryDisk = loadLe16(p + 6);
        end->entryCount = loadLe16(p + 10);
        end->directorySize = loadLe32(p + 12);
        end->directoryOffset = loadLe32(p + 16);
        end->needsZip64 = end->disk == kMax16 || end->directoryDisk == kMax16 || end->entryCount == kMax16 ||
                          end->directorySize == kMax32 || end->directoryOffset == kMax32;
        const size_t shown = fits ? commentLength : static_cast<size_t>(span - i - static_cast<int64_t>(kEndSize));
        end->comment.assign(reinterpret_cast<const char*>(p + kEndSize), shown);
        end->commentOffset = end->position + static_cast<int64_t>(kEndSize);
        // Called last so the zip64 values, when found, override the fields just read.
        readZip64End(file, end);
        return true;
    }
    return false;
}

bool LocateZipDirectory(const ZipBytes& file, const ZipEnd& end, ZipDirectoryPlace* place) {
    if (file.partStart(0) >= 0) {
        // A split set: offsets count from the start of their part; nothing lies in front.
        const int64_t part = file.partStart(end.directoryDisk);
        // The directory offset must fall inside the file counted from its part's start; an unknown
        // part gives a negative start and fails.
        if (part < 0 || end.directoryOffset > static_cast<uint64_t>(file.size() - part)) return false;
        place->at = part + static_cast<int64_t>(end.directoryOffset);
        place->shift = 0;
    } else {
        // The directory is taken to end where directoryEnd says and to fill the recorded size back
        // from there; if that end is 3250 and the size 150, it sits at 3100, and a recorded offset
        // of 3000 gives a shift of 100.
        const int64_t endsAt = end.directoryEnd();
        if (end.directorySize > static_cast<uint64_t>(endsAt)) return false;
        place->at = endsAt - static_cast<int64_t>(end.directorySize);
        // A directory found before its recorded offset would give a negative shift, so it is
        // rejected.
        if (static_cast<uint64_t>(place->at) < end.directoryOffset) return false;
        place->shift = place->at - static_cast<int64_t>(end.directoryOffset);
    }
    // An empty archive has no central record to check, so the place alone is accepted.
    if (end.entryCount == 0 && end.directorySize == 0) return true;
    uint8_t sig[4];
    // Otherwise the first central record's signature must be at the place, which is what confirms
    // the shift.
    return file.read(place->at, sig, sizeof sig) && isZipSignature(sig, 1, 2);
}

void ParseZipExtraFields(const uint8_t* extra, size_t len, bool central, ZipCentralEntry* e) {
    size_t pos = 0;
    // Each block is a 2-byte id and a 2-byte size; a block running past the end stops the parse,
    // keeping fields already read.
    while (pos + 4 <= len) {
        const uint16_t id = loadLe16(extra + pos);
        const uint16_t size = loadLe16(extra + pos + 2);
        const uint8_t* d = extra + pos + 4;
        if (pos + 4 + size > len) break;
        // The zip64 block holds only the values whose regular field is at its maximum, in the
        // order unpacked, packed, offset, disk, so these checks must keep this order; a value with
        // fewer than 8 bytes left is skipped.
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
            // Local headers carry no offset or disk start, so those are taken only for central
            // records.
            if (central && e->recordedOffset == kMax32) take(&e->recordedOffset);
            if (central && e->diskStart == kMax16 && at + 4 <= size) e->diskStart = loadLe32(d + at);
        } else if (id == 0x7075) {
            e->unicodeName = unicodePath(d, size, e->rawName);
        } else if (id == 0x5455 && size >= 5 && (d[0] & 1)) {
            e->unixMtime = static_cast<int32_t>(loadLe32(d + 1));
        } else if (id == 0x9901 && size >= 7) {
            // Bytes 2 and 3 of this block are not read.
            e->aesVersion = loadLe16(d);
            e->aesStrength = d[4];
            e->aesMethod = loadLe16(d + 5);
        }
        pos += 4 + size;
    }
}

bool ReadZipCentralRecords(const ZipBytes& file, const ZipEnd& end, const ZipDirectoryPlace& place,
                           std::vector<ZipCentralEntry>* entries) {
    // The size is bounded by the file's before allocating, so a damaged size cannot make a huge
    // buffer.
    if (end.directorySize > static_cast<uint64_t>(file.size())) return false;
    std::vector<uint8_t> cd(static_cast<size_t>(end.directorySize));
    if (!file.read(place.at, cd.data(), cd.size())) return false;
    // The reservation is capped by what the directory can hold at 46 bytes a record, whatever the
    // entry count says.
    entries->reserve(entries->size() + static_cast<size_t>(std::min<uint64_t>(end.entryCount, cd.size() / kCentralSize)));
    const bool split = file.partStart(0) >= 0;
    size_t pos = 0;
    while (pos + kCentralSize <= cd.size()) {
        const uint8_t* p = cd.data() + pos;
        // A record without the central signature, or whose lengths overrun the directory, fails
        // the whole read; entries already appended remain.
        if (!isZipSignature(p, 1, 2)) return false;
        const size_t nameLen = loadLe16(p + 28), extraLen = loadLe16(p + 30), commentLen = loadLe16(p + 32);
        if (pos + kCentralSize + nameLen + extraLen + commentLen > cd.size()) return false;
        ZipCentralEntry& e = entries->emplace_back();
        e.versionMadeBy = loadLe16(p + 4);
        e.versionNeeded = loadLe16(p + 6);
        e.flags = loadLe16(p + 8);
        e.method = loadLe16(p + 10);
        e.dosTime = loadLe32(p + 12);
        e.crc = loadLe32(p + 16);
        e.packedSize = loadLe32(p + 20);
        e.unpackedSize = loadLe32(p + 24);
        e.diskStart = loadLe16(p + 34);
        e.internalAttr = loadLe16(p + 36);
        e.externalAttr = loadLe32(p + 38);
        e.recordedOffset = loadLe32(p + 42);
        const uint8_t* name = p + kCentralSize;
        e.rawName.assign(reinterpret_cast<const char*>(name), nameLen);
        e.extra.assign(reinterpret_cast<const char*>(name + nameLen), extraLen);
        e.comment.assign(reinterpret_cast<const char*>(name + nameLen + extraLen), commentLen);
        if (extraLen) ParseZipExtraFields(name + nameLen, extraLen, true, &e);
        // Checked after the extra fields, so a value still at its maximum means the zip64 field it
        // needed was absent.
        e.zip64Missing = e.packedSize == kMax32 || e.unpackedSize == kMax32 || e.recordedOffset == kMax32 ||
                         e.diskStart == kMax16;
        const int64_t part = split ? file.partStart(e.diskStart) : 0;
        // In a split set the offset counts from the entry's part, or from 0 when that part's start
        // is unknown; otherwise from the archive's start moved by the shift.
        e.localOffset = (split ? std::max<int64_t>(part, 0) : place.shift) + static_cast<int64_t>(e.recordedOffset);
        pos += kCentralSize + nameLen + extraLen + commentLen;
    }
    // The records fill the directory, or the recorded number of them came before a short tail.
    return pos == cd.size() || entries->size() == end.entryCount;
}

bool ReadZipLocalHeader(const ZipBytes& file, int64_t offset, ZipLocalHeader* h) {
    uint8_t p[kLocalSize];
    // Negative offsets are rejected before reading, and the 30-byte fixed part must carry the
    // local signature.
    if (offset < 0 || !file.read(offset, p, sizeof p) || !isZipSignature(p, 3, 4)) return false;
    h->versionNeeded = loadLe16(p + 4);
    h->flags = loadLe16(p + 6);
    h->method = loadLe16(p + 8);
    h->dosTime = loadLe32(p + 10);
    h->crc = loadLe32(p + 14);
    h->packedSize = loadLe32(p + 18);
    h->unpackedSize = loadLe32(p + 22);
    const size_t nameLen = loadLe16(p + 26), extraLen = loadLe16(p + 28);
    // Name and extra are read in one piece after the fixed part; a file cut short inside them
    // fails the read.
    std::string var(nameLen + extraLen, '\0');
    if (!file.read(offset + static_cast<int64_t>(kLocalSize), var.data(), var.size())) return false;
    h->rawName = var.substr(0, nameLen);
    h->extra = var.substr(nameLen);
    h->dataAt = offset + static_cast<int64_t>(kLocalSize + nameLen + extraLen);
    return true;
}

}  // namespace norvane::detect
