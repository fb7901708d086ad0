// End-record search. The protected-header form's field encoding is not a published format and
// Norvane never writes it, so "PL" records are recognised by their signature and their fields
// are read as plain values; a record whose directory does not check out falls back to the
// local-header search like any other.
#include "engine/detect/zip_end_record.h"

#include <algorithm>
#include <vector>

namespace norvane::detect {

namespace {

constexpr size_t kTailBytes = 32768;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64RecordSize = 56;
constexpr size_t kLocalSearchBuffer = 32768;
constexpr int kLocalSearchBuffers = 4;

struct DirectoryPlace {
    uint64_t size = 0;
    uint64_t offset = 0;     // as recorded, relative to the archive's start
    int64_t endsAt = 0;      // file position right after the central directory
    bool spanned = false;
    bool empty = false;      // no entries recorded
};

// Reads the zip64 record named by the locator in front of the end record. Its recorded
// position is relative to the archive's start, which is unknown in front of a stub, so the
// place right before the locator is tried as well.
bool readZip64Place(FileReader& file, int64_t recordOffset, DirectoryPlace& place) {
    if (recordOffset < static_cast<int64_t>(kLocatorSize)) return false;
    int64_t locatorAt = recordOffset - static_cast<int64_t>(kLocatorSize);
    std::vector<uint8_t> loc = file.readAt(locatorAt, kLocatorSize);
    if (loc.size() < kLocatorSize || !isZipSignature(loc.data(), 6, 7)) return false;
    uint64_t recorded = loadLe64(loc.data() + 8);
    const int64_t candidates[] = {
        recorded <= static_cast<uint64_t>(locatorAt) ? static_cast<int64_t>(recorded) : -1,
        locatorAt - static_cast<int64_t>(kZip64RecordSize)};
    for (int64_t at : candidates) {
        if (at < 0) continue;
        std::vector<uint8_t> rec = file.readAt(at, kZip64RecordSize);
        if (rec.size() < kZip64RecordSize || !isZipSignature(rec.data(), 6, 6)) continue;
        place.spanned = loadLe32(rec.data() + 16) != 0 || loadLe32(rec.data() + 20) != 0;
        place.empty = loadLe64(rec.data() + 32) == 0;
        place.size = loadLe64(rec.data() + 40);
        place.offset = loadLe64(rec.data() + 48);
        place.endsAt = at;
        return true;
    }
    return false;
}

int64_t findFirstLocalHeader(FileReader& file) {
    std::vector<uint8_t> buf;
    for (int i = 0; i < kLocalSearchBuffers; ++i) {
        int64_t base = static_cast<int64_t>(i) * kLocalSearchBuffer;
        // Three bytes of overlap so a signature across a buffer boundary is still seen.
        file.readAt(base, kLocalSearchBuffer + 3, buf);
        if (buf.size() < 4) return -1;
        size_t limit = std::min(buf.size() - 3, kLocalSearchBuffer);
        for (size_t p = 0; p < limit; ++p)
            if (isZipSignature(buf.data() + p, 3, 4)) return base + static_cast<int64_t>(p);
    }
    return -1;
}

}  // namespace

ZipEndRecord SearchZipEndRecord(FileReader& file) {
    ZipEndRecord result;
    const int64_t size = file.size();
    if (size < static_cast<int64_t>(kEndRecordSize) + 1) return result;
    const int64_t tailStart = size > static_cast<int64_t>(kTailBytes) ? size - kTailBytes : 1;
    std::vector<uint8_t> tail = file.readAt(tailStart, static_cast<size_t>(size - tailStart));
    if (tail.size() < kEndRecordSize) return result;

    // A record needs its 22 bytes; a signature closer to the end than that is a stray one.
    size_t at = tail.size() - kEndRecordSize;
    for (;; --at) {
        if (isZipSignature(tail.data() + at, 5, 6)) break;
        if (at == 0) return result;
    }
    const uint8_t* rec = tail.data() + at;
    result.found = true;
    result.recordOffset = tailStart + static_cast<int64_t>(at);

    DirectoryPlace place;
    place.spanned = loadLe16(rec + 4) != 0 || loadLe16(rec + 6) != 0;
    place.empty = loadLe16(rec + 10) == 0;
    place.size = loadLe32(rec + 12);
    place.offset = loadLe32(rec + 16);
    place.endsAt = result.recordOffset;
    bool needsZip64 = loadLe16(rec + 4) == 0xFFFF || loadLe16(rec + 6) == 0xFFFF ||
                      loadLe16(rec + 10) == 0xFFFF || loadLe32(rec + 12) == 0xFFFFFFFFu ||
                      loadLe32(rec + 16) == 0xFFFFFFFFu;
    if (needsZip64) readZip64Place(file, result.recordOffset, place);
    result.spanned = place.spanned;

    // The directory ends where the record (or the zip64 record) begins; its recorded offset
    // counts from the archive's start, so the difference is the length of whatever precedes.
    bool directoryFits = place.size <= static_cast<uint64_t>(place.endsAt) &&
                         place.offset <= static_cast<uint64_t>(place.endsAt) - place.size;
    if (directoryFits) {
        int64_t directoryAt = place.endsAt - static_cast<int64_t>(place.size);
        bool directoryThere;
        if (place.empty && place.size == 0) {
            directoryThere = true;
        } else {
            std::vector<uint8_t> sig = file.readAt(directoryAt, 4);
            directoryThere = sig.size() == 4 && isZipSignature(sig.data(), 1, 2);
        }
        if (directoryThere) {
            result.start = directoryAt - static_cast<int64_t>(place.offset);
            return result;
        }
    }
    result.start = findFirstLocalHeader(file);
    return result;
}

}  // namespace norvane::detect
