// PNG chunk walk, pixel reading and IDAT writing (libpng), and the stored record:
//   block skeleton (the file without its IDAT chunks, interlacing switched off in IHDR)
//   | u32 offset in the skeleton where the new IDAT chunks go | raster
#include "codecs/image/png_picture.h"

#include "codecs/image/image_limits.h"
#include "codecs/image/raster.h"
#include "common/crc.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace norvane::image {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colourType = 0;
    bool hasTransparency = false;  // a tRNS chunk
};

// What the chunk walk found.
struct PngScan {
    PngHeader header;
    std::vector<uint8_t> skeleton;   // the input without IDAT chunks (and without iDOT)
    size_t idatAt = 0;               // where the IDAT chunks were, in skeleton offsets
    std::vector<size_t> chunkStarts; // skeleton offsets of its chunks
};

// Walks the chunks, checking every CRC. A skeleton (no IDAT) is accepted when wantImageData is
// false. Trailing bytes after IEND are kept with the skeleton.
bool scanChunks(const uint8_t* d, size_t size, bool wantImageData, PngScan* s) {
    if (size < 8 + 25 || std::memcmp(d, kSignature, 8) != 0) return false;
    s->skeleton.assign(d, d + 8);
    size_t p = 8;
    bool seenIdat = false, idatEnded = false, seenEnd = false;
    while (!seenEnd) {
        if (size - p < 12) return false;
        const uint32_t length = be32(d + p);
        if (length > 0x7FFFFFFF || size - p - 12 < length) return false;
        const uint8_t* type = d + p + 4;
        const uint8_t* data = type + 4;
        if (crc32(type, 4 + size_t(length)) != be32(data + length)) return false;
        const bool first = p == 8;
        if (first != (std::memcmp(type, "IHDR", 4) == 0)) return false;
        const size_t chunkSize = 12 + size_t(length);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idatEnded) return false;  // image data must be one run of chunks
            if (!seenIdat) s->idatAt = s->skeleton.size();
            seenIdat = true;
        } else {
            if (seenIdat) idatEnded = true;
            if (std::memcmp(type, "acTL", 4) == 0) return false;  // animated
            // iDOT records IDAT offsets, which change here; readers that trust it would misread.
            if (std::memcmp(type, "iDOT", 4) != 0) {
                s->chunkStarts.push_back(s->skeleton.size());
                s->skeleton.insert(s->skeleton.end(), d + p, d + p + chunkSize);
            }
            seenEnd = std::memcmp(type, "IEND", 4) == 0;
            if (first) {
                if (length != 13) return false;
                PngHeader& h = s->header;
                h.width = be32(data);
                h.height = be32(data + 4);
                h.depth = data[8];
                h.colourType = data[9];
                if (data[10] != 0 || data[11] != 0 || data[12] > 1) return false;
                // The restored picture is written without interlacing.
                uint8_t* ihdr = s->skeleton.data() + 8;
                ihdr[8 + 12] = 0;
                putBe32(ihdr + 8 + 13, crc32(ihdr + 4, 17));
            }
            if (std::memcmp(type, "tRNS", 4) == 0) s->header.hasTransparency = true;
        }
        p += chunkSize;
    }
    s->skeleton.insert(s->skeleton.end(), d + p, d + size);
    return seenIdat == wantImageData;
}

// Samples per pixel for the colour types taken, 0 for the others.
uint32_t channelsOf(const PngHeader& h) {
    const uint8_t t = h.colourType, d = h.depth;
    if (t == 0 && (d == 1 || d == 2 || d == 4 || d == 8)) return 1;
    if (t == 3 && (d == 1 || d == 2 || d == 4 || d == 8)) return 1;
    if (t == 2 && d == 8) return 3;
    if (t == 4 && d == 8) return 2;
    if (t == 6 && d == 8) return 4;
    return 0;
}

// Pixel values that are indices, low-depth grey levels, or matched against a key colour must
// stay exact.
bool needsExactPixels(const PngHeader& h) {
    return h.colourType == 3 || h.depth < 8 || h.hasTransparency;
}

void ignoreWarning(png_structp, png_const_charp) {}
void failOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct MemoryReader {
    const uint8_t* p;
    size_t left;
};

void readFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > r->left) png_error(png, "truncated");
    std::memcpy(out, r->p, n);
    r->p += n;
    r->left -= n;
}

// Reads the pixels with one byte per sample (indices and grey levels unpacked, not scaled).
// rows must point into a buffer of height rows of width * channels bytes.
bool readPixels(const std::vector<uint8_t>& file, const PngHeader& h, png_bytep* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{file.data(), file.size()};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != h.width || png_get_image_height(png, info) != h.height)
        png_error(png, "header changed");
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(h.width) * channelsOf(h))
        png_error(png, "unexpected row size");
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void appendToVector(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

// Writes a whole PNG of the pixels with libpng, for its IDAT chunks. A palette picture is
// written as grey of the same depth: its rows, filtered and compressed, are the same bytes, and
// the palette itself stays in the skeleton.
bool writePixels(const PngHeader& h, png_bytep* rows, std::vector<uint8_t>* png_out) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, png_out, appendToVector, noFlush);
    const int type = h.colourType == 3 ? PNG_COLOR_TYPE_GRAY : h.colourType;
    png_set_IHDR(png, info, h.width, h.height, h.depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_compression_buffer_size(png, 1 << 20);
    // Filtering rarely helps indices and packed samples.
    png_set_filter(png, 0, needsExactPixels(h) && h.colourType != 2 ? PNG_FILTER_NONE
                                                                     : PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<png_bytep> rowPointers(std::vector<uint8_t>& samples, uint32_t height) {
    std::vector<png_bytep> rows(height);
    const size_t rowSize = samples.size() / height;
    for (uint32_t y = 0; y < height; ++y) rows[y] = samples.data() + y * rowSize;
    return rows;
}

}  // namespace

bool compressPng(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored) {
    PngScan scan;
    if (!scanChunks(file.data(), file.size(), true, &scan)) return false;
    const PngHeader& h = scan.header;
    const uint32_t channels = channelsOf(h);
    if (channels == 0 || !dimensionsAllowed(h.width, h.height)) return false;

    Raster r;
    r.width = h.width;
    r.height = h.height;
    r.hasExtra = channels == 2 || channels == 4;
    r.colourChannels = channels - (r.hasExtra ? 1 : 0);
    r.samples.resize(r.sampleCount());
    std::vector<png_bytep> rows = rowPointers(r.samples, r.height);
    if (!readPixels(file, h, rows.data())) return false;

    // The host takes the original size as the most a restored file may hold, so a coding whose
    // restored PNG would be longer (the new pixels deflating worse than the old) is not kept.
    // Next comes the standard visually lossless coding (option 3), whose smoother result deflates
    // better than that of a finer distance or a lower effort; then exact pixels; then the
    // picture is refused.
    std::vector<JxlChoice> choices;
    if (!needsExactPixels(h)) {
        choices.push_back(choiceForOption(option, false));
        if (option < 3) choices.push_back(choiceForOption(3, false));
    }
    choices.push_back(choiceForOption(option, true));
    for (const JxlChoice& choice : choices) {
        std::vector<uint8_t> record, restored;
        ByteWriter out(&record);
        out.block(scan.skeleton);
        out.u32(uint32_t(scan.idatAt));
        if (!writeRaster(r, choice, option, out)) return false;
        if (decompressPng(record.data(), record.size(), &restored) &&
            restored.size() <= file.size()) {
            stored->insert(stored->end(), record.begin(), record.end());
            return true;
        }
    }
    return false;
}

bool decompressPng(const uint8_t* data, size_t size, std::vector<uint8_t>* file) {
    ByteReader in(data, size);
    const uint8_t* skeleton = nullptr;
    size_t skeletonSize = 0;
    uint32_t idatAt = 0;
    PngScan scan;
    if (!in.block(&skeleton, &skeletonSize) || !in.u32(&idatAt) ||
        !scanChunks(skeleton, skeletonSize, false, &scan))
        return false;
    // The image data goes between two chunks, after IHDR.
    if (idatAt <= 8 || (idatAt != skeletonSize &&
                        !std::binary_search(scan.chunkStarts.begin(), scan.chunkStarts.end(),
                                            size_t(idatAt))))
        return false;
    const PngHeader& h = scan.header;
    const uint32_t channels = channelsOf(h);
    Raster r;
    if (channels == 0 || !readRaster(in, &r) || r.width != h.width || r.height != h.height ||
        r.channels() != channels || r.hasExtra != (channels == 2 || channels == 4))
        return false;

    std::vector<png_bytep> rows = rowPointers(r.samples, r.height);
    std::vector<uint8_t> written;
    if (!writePixels(h, rows.data(), &written)) return false;
    PngScan fresh;
    if (!scanChunks(written.data(), written.size(), true, &fresh)) return false;
    // The IDAT chunks libpng wrote are the bytes its output lacks in its own skeleton.
    const size_t idatBytes = written.size() - fresh.skeleton.size();
    const uint8_t* idat = written.data() + fresh.idatAt;

    file->assign(skeleton, skeleton + idatAt);
    file->insert(file->end(), idat, idat + idatBytes);
    file->insert(file->end(), skeleton + idatAt, skeleton + skeletonSize);
    return true;
}

}  // namespace norvane::image
