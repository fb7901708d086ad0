// Baseline TIFF directory reading, and the stored record:
//   u32 file size | u32 strip count | per strip u32 offset, u32 length (in image order)
//   | block skeleton (every byte outside the strips, in file order) | raster (lossless)
#include "codecs/image/tiff_picture.h"

#include "codecs/image/image_limits.h"
#include "codecs/image/raster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace norvane::image {
namespace {

// Random access to the file being examined: from memory, or from disk for the probe.
using ReadAt = std::function<bool(uint64_t offset, size_t n, uint8_t* out)>;

struct Strip {
    uint64_t offset;
    uint64_t length;
};

struct TiffLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // Stays inside 1..4 only after parse succeeds: values read from the file are checked further
    // down, not on assignment.
    uint32_t samples = 0;  // per pixel: 1..4
    std::vector<Strip> strips;
};

enum Tag : uint16_t {
    kWidth = 256, kHeight = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
    kStripOffsets = 273, kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
    kPlanar = 284, kTileWidth = 322, kTileOffsets = 324, kExtraSamples = 338, kSampleFormat = 339,
};

// Walks one baseline TIFF directory through a ReadAt callback, so the same checks serve the
// in-memory codec and the on-disk probe; parse accepts only a narrow layout and fails on anything
// it cannot place exactly.
class TiffReader {
public:
    TiffReader(ReadAt read, uint64_t size) : read_(std::move(read)), size_(size) {}

    bool parse(TiffLayout* out) {
        uint8_t h[8];
        // The 8-byte header holds the byte-order mark, the magic number and the offset of the
        // first directory; every later u16/u32 depends on bigEndian_ set here.
        if (size_ < 8 || !read_(0, 8, h)) return false;
        if (h[0] == 'I' && h[1] == 'I') bigEndian_ = false;
        else if (h[0] == 'M' && h[1] == 'M') bigEndian_ = true;
        else return false;
        if (u16(h + 2) != 42) return false;  // 43 is BigTIFF: refused
        const uint64_t ifd = u32(h + 4);
        uint8_t countBytes[2];
        if (!read_(ifd, 2, countBytes)) return false;
        const uint32_t count = u16(countBytes);
        // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte next-directory
        // offset; for example 10 entries at offset 8 need 8 + 2 + 120 + 4 = 134 bytes of file.
        if (count == 0 || ifd + 2 + uint64_t(count) * 12 + 4 > size_) return false;
        entries_.resize(size_t(count) * 12 + 4);
        if (!read_(ifd + 2, entries_.size(), entries_.data())) return false;
        // A nonzero next-directory offset means another page follows, so only single-page files
        // pass.
        if (u32(entries_.data() + size_t(count) * 12) != 0) return false;  // more pages

        TiffLayout l;
        // Defaults stand in for absent tags: no compression, chunky layout, one strip holding all
        // rows; photometric 99 is outside the accepted set, so a missing Photometric tag refuses
        // the file.
        uint32_t compression = 1, photometric = 99, planar = 1, rowsPerStrip = 0xFFFFFFFF;
        uint32_t extraSamples = 0;
        std::vector<uint32_t> bits, offsets, counts, formats;
        bool haveWidth = false, haveHeight = false, haveRows = false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries_.data() + size_t(i) * 12;
            const uint16_t tag = uint16_t(u16(e));
            switch (tag) {
            // Width and height failures are only recorded here; the check after the loop refuses a
            // file lacking either.
            case kWidth: haveWidth = single(e, &l.width); break;
            case kHeight: haveHeight = single(e, &l.height); break;
            case kCompression: if (!single(e, &compression)) return false; break;
            case kPhotometric: if (!single(e, &photometric)) return false; break;
            case kSamplesPerPixel: if (!single(e, &l.samples)) return false; break;
            case kRowsPerStrip: haveRows = single(e, &rowsPerStrip); if (!haveRows) return false; break;
            case kPlanar: if (!single(e, &planar)) return false; break;
            case kBitsPerSample: if (!array(e, &bits)) return false; break;
            case kStripOffsets: if (!array(e, &offsets)) return false; break;
            case kStripByteCounts: if (!array(e, &counts)) return false; break;
            case kSampleFormat: if (!array(e, &formats)) return false; break;
            case kExtraSamples: {
                std::vector<uint32_t> kinds;
                if (!array(e, &kinds)) return false;
                // Only how many extra samples there are matters; their kinds are not inspected.
                extraSamples = uint32_t(kinds.size());
                break;
            }
            case kTileWidth: case kTileOffsets: return false;  // tiled pictures are refused
            default: break;
            }
        }
        // Compression 1 is uncompressed data, the only kind whose strip bytes are the raw samples.
        if (!haveWidth || !haveHeight || compression != 1 || !dimensionsAllowed(l.width, l.height))
            return false;
        // A missing SamplesPerPixel tag means one sample per pixel.
        if (l.samples == 0) l.samples = 1;
        const uint32_t colour = l.samples - extraSamples;
        if (l.samples > 4 || extraSamples > 1) return false;
        switch (photometric) {
        // Photometric 0 and 1 are grey and 3 is palette, all with one colour sample, so with an
        // optional alpha they have one or two samples.
        case 0: case 1: case 3: if (colour != 1) return false; break;  // grey, palette
        case 2: if (colour != 3) return false; break;                   // RGB
        default: return false;                                          // CMYK, YCbCr, Lab ...
        }
        // Planar 2 stores each channel in its own strips; only interleaved samples are taken when
        // there is more than one.
        if (l.samples > 1 && planar != 1) return false;
        // A missing BitsPerSample leaves bits empty, so the size test refuses it as well as any
        // depth other than 8.
        if (bits.size() != l.samples ||
            std::any_of(bits.begin(), bits.end(), [](uint32_t b) { return b != 8; }))
            return false;
        // SampleFormat may be absent; if present every sample must be unsigned integer (1).
        if (!formats.empty() && (formats.size() != l.samples ||
                                 std::any_of(formats.begin(), formats.end(),
                                             [](uint32_t f) { return f != 1; })))
            return false;

        if (rowsPerStrip == 0) return false;
        // Clamping to the height turns the default 0xFFFFFFFF into a single strip and keeps the
        // rounding-up sum small; height 400 with 16 rows per strip gives 25 strips.
        const uint32_t rows = std::min(rowsPerStrip, l.height);
        const size_t stripCount = (l.height + rows - 1) / rows;
        if (offsets.size() != stripCount || counts.size() != stripCount) return false;
        const uint64_t rowBytes = uint64_t(l.width) * l.samples;
        for (size_t i = 0; i < stripCount; ++i) {
            // The last strip may be short: height 400 with 64 rows per strip gives 7 strips, the
            // last holding 400 - 384 = 16 rows.
            const uint64_t stripRows = std::min<uint64_t>(rows, l.height - uint64_t(i) * rows);
            // Each byte count must equal exactly its rows of raw samples, so the strips
            // concatenated are the whole raster; 16 rows of width 640 with 3 samples is 30720
            // bytes.
            if (counts[i] != stripRows * rowBytes || offsets[i] + uint64_t(counts[i]) > size_)
                return false;
            l.strips.push_back({offsets[i], counts[i]});
        }
        *out = std::move(l);
        return true;
    }

private:
    uint32_t u16(const uint8_t* p) const {
        return bigEndian_ ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t u32(const uint8_t* p) const {
        return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // The values of an entry of SHORT or LONG numbers, read inline or from where it points.
    bool array(const uint8_t* e, std::vector<uint32_t>* out) {
        // Type 3 is SHORT and type 4 LONG; any other field type is refused.
        const uint32_t type = u16(e + 2), n = u32(e + 4);
        const size_t width = type == 3 ? 2 : type == 4 ? 4 : 0;
        // The cap of kMaxSide + 1 values bounds the allocation before anything is read.
        if (width == 0 || n == 0 || n > kMaxSide + 1) return false;
        const uint64_t bytes = uint64_t(n) * width;
        std::vector<uint8_t> raw(bytes);
        // Values that fit in four bytes sit in the entry's own value field instead of at an
        // offset.
        if (bytes <= 4) {
            std::memcpy(raw.data(), e + 8, bytes);
        } else if (u32(e + 8) + bytes > size_ || !read_(u32(e + 8), bytes, raw.data())) {
            return false;
        }
        out->resize(n);
        for (uint32_t i = 0; i < n; ++i)
            (*out)[i] = width == 2 ? u16(&raw[i * 2]) : u32(&raw[i * 4]);
        return true;
    }
    bool single(const uint8_t* e, uint32_t* v) {
        std::vector<uint32_t> values;
        if (!array(e, &values) || values.size() != 1) return false;
        *v = values[0];
        return true;
    }

    ReadAt read_;
    uint64_t size_;
    bool bigEndian_ = false;
    // Kept as a member so entries parsed in the loop can point into it.
    std::vector<uint8_t> entries_;
};

// Takes the strips by value so sorting does not disturb the caller's image order; overlapping
// strips are refused because the skeleton split assumes each byte belongs to at most one strip.
bool stripsAreDisjoint(std::vector<Strip> strips) {
    std::sort(strips.begin(), strips.end(),
              [](const Strip& a, const Strip& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < strips.size(); ++i)
        if (strips[i - 1].offset + strips[i - 1].length > strips[i].offset) return false;
    return true;
}

bool parseMemory(const std::vector<uint8_t>& file, TiffLayout* l) {
    TiffReader reader(
        [&](uint64_t at, size_t n, uint8_t* out) {
            // Written as a subtraction so that at + n cannot overflow.
            if (at > file.size() || file.size() - at < n) return false;
            std::memcpy(out, file.data() + at, n);
            return true;
        },
        file.size());
    return reader.parse(l) && stripsAreDisjoint(l->strips);
}

// Byte ranges in file order: the strips marked, so that the gaps are the skeleton.
std::vector<std::pair<Strip, size_t>> stripsInFileOrder(const std::vector<Strip>& strips) {
    // Each strip is paired with its image-order index.
    std::vector<std::pair<Strip, size_t>> sorted;
    for (size_t i = 0; i < strips.size(); ++i) sorted.push_back({strips[i], i});
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first.offset < b.first.offset; });
    return sorted;
}

}  // namespace

// The disk-side probe: parse pulls only the header, the directory and the arrays it points to,
// through fseek and fread.
bool tiffIsTaken(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    struct stat st {};
    bool taken = false;
    // Non-regular files and files over kMaxSourceBytes are refused before parsing, the same size
    // limit compressTiff applies.
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
        uint64_t(st.st_size) <= kMaxSourceBytes) {
        TiffReader reader(
            [f](uint64_t at, size_t n, uint8_t* out) {
                return std::fseek(f, long(at), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
            },
            uint64_t(st.st_size));
        TiffLayout l;
        taken = reader.parse(&l) && stripsAreDisjoint(l.strips);
    }
    std::fclose(f);
    return taken;
}

bool compressTiff(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored) {
    TiffLayout l;
    if (file.size() > kMaxSourceBytes || !parseMemory(file, &l)) return false;

    Raster r;
    r.width = l.width;
    r.height = l.height;
    // Parse allows one extra sample at most with one or three colour samples, so two or four
    // samples mean exactly one extra channel.
    r.hasExtra = l.samples == 2 || l.samples == 4;
    r.colourChannels = l.samples - (r.hasExtra ? 1 : 0);
    r.samples.reserve(r.sampleCount());
    // Strips are appended in image order, which puts the rows top to bottom.
    for (const Strip& s : l.strips)
        r.samples.insert(r.samples.end(), file.begin() + long(s.offset),
                         file.begin() + long(s.offset + s.length));

    std::vector<uint8_t> skeleton;
    uint64_t at = 0;
    // The skeleton is every gap before a strip in file order; strips at 100 (300 bytes) and 500
    // (200 bytes) in a 1000-byte file keep bytes 0..100, 400..500 and then 700..1000, 500 in all.
    for (const auto& [s, index] : stripsInFileOrder(l.strips)) {
        skeleton.insert(skeleton.end(), file.begin() + long(at), file.begin() + long(s.offset));
        at = s.offset + s.length;
    }
    skeleton.insert(skeleton.end(), file.begin() + long(at), file.end());

    ByteWriter out(stored);
    out.u32(uint32_t(file.size()));
    out.u32(uint32_t(l.strips.size()));
    // The table is written in image order, the order the raster's samples will be handed back on
    // decoding.
    for (const Strip& s : l.strips) {
        out.u32(uint32_t(s.offset));
        out.u32(uint32_t(s.length));
    }
    out.block(skeleton);
    return writeRaster(r, choiceForOption(option, true), option, out);
}

bool decompressTiff(const uint8_t* data, size_t size, std::vector<uint8_t>* file) {
    ByteReader in(data, size);
    uint32_t fileSize = 0, stripCount = 0;
    // Checking remaining() against eight bytes per strip first ensures the offset and length reads
    // below have their bytes.
    if (!in.u32(&fileSize) || !in.u32(&stripCount) || fileSize > kMaxSourceBytes ||
        stripCount == 0 || stripCount > kMaxSide || in.remaining() / 8 < stripCount)
        return false;
    std::vector<Strip> strips(stripCount);
    uint64_t stripBytes = 0;
    for (Strip& s : strips) {
        uint32_t offset = 0, length = 0;
        in.u32(&offset);
        in.u32(&length);
        s = {offset, length};
        // Both fields are 32-bit, so the 64-bit sum cannot wrap.
        if (s.offset + s.length > fileSize) return false;
        stripBytes += length;
    }
    const uint8_t* skeleton = nullptr;
    size_t skeletonSize = 0;
    // Skeleton plus strips must add up to the file size exactly, and with disjoint strips every
    // output byte is then written once.
    if (!in.block(&skeleton, &skeletonSize) || skeletonSize + stripBytes != fileSize ||
        !stripsAreDisjoint(strips))
        return false;
    Raster r;
    // Matching sample count keeps the strip copies below inside the raster.
    if (!readRaster(in, &r) || r.sampleCount() != stripBytes) return false;

    file->assign(fileSize, 0);
    uint64_t pixelAt = 0;
    for (const Strip& s : strips) {
        std::memcpy(file->data() + s.offset, r.samples.data() + pixelAt, s.length);
        pixelAt += s.length;
    }
    uint64_t at = 0, from = 0;
    // Gaps are refilled in file order, consuming the skeleton sequentially just as compressTiff
    // built it.
    for (const auto& [s, index] : stripsInFileOrder(strips)) {
        std::memcpy(file->data() + at, skeleton + from, s.offset - at);
        from += s.offset - at;
        at = s.offset + s.length;
    }
    // The bytes after the last strip in file order close the file.
    std::memcpy(file->data() + at, skeleton + from, fileSize - at);
    return true;
}

}  // namespace norvane::image
