// End-record search over the shared ZIP directory parser. The protected-header form's field
// encoding is not a published format and Norvane never writes it, so "PL" records are recognised
// by their signature and their fields are read as plain values; a record whose directory does
// not check out falls back to the local-header search like any other.
#include "engine/detect/zip_end_record.h"

#include "engine/detect/zip_structure.h"

#include <algorithm>
#include <vector>

namespace norvane::detect {

namespace {

constexpr int64_t kTailBytes = 32768;
constexpr size_t kLocalSearchBuffer = 32768;
constexpr int kLocalSearchBuffers = 4;

// The file under examination as the parser reads it; read errors stop the detection.
class DetectedFile : public ZipBytes {
public:
    explicit DetectedFile(FileReader& file) : file_(file) {}
    int64_t size() const override { return file_.size(); }
    bool read(int64_t offset, void* out, size_t n) const override {
        const std::vector<uint8_t> got = file_.readAt(offset, n);
        if (got.size() != n) return false;
        std::copy(got.begin(), got.end(), static_cast<uint8_t*>(out));
        return true;
    }

private:
    FileReader& file_;
};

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
    const DetectedFile bytes(file);
    // The last 32,768 bytes, or all but the first byte of a shorter file.
    ZipEnd end;
    if (!FindZipEnd(bytes, 1, kTailBytes, false, &end)) return result;
    result.found = true;
    result.recordOffset = end.position;
    result.spanned = end.spanned();
    // The directory's recorded offset counts from the archive's start, so where it really is
    // tells how much precedes the archive.
    ZipDirectoryPlace place;
    if (LocateZipDirectory(bytes, end, &place)) {
        result.start = place.shift;
        return result;
    }
    result.start = findFirstLocalHeader(file);
    return result;
}

}  // namespace norvane::detect
