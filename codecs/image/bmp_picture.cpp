// Bitmap layout, pixel rows <-> raster, and the stored record:
//   block head (bytes before the rows) | block tail (bytes after them)
//   | block slack (the unused bits and padding at each row's end, empty when all zero) | raster
#include "codecs/image/bmp_picture.h"
#include "common/byte_order.h"

#include "codecs/image/image_limits.h"
#include "codecs/image/raster.h"

#include <algorithm>
#include <cstring>

namespace norvane::image {
namespace {


// What is needed to find and unpack the pixel rows, filled by parseHead; pixelBytes multiplies in
// 64 bits so stride times height cannot wrap.
struct BmpLayout {
    uint32_t pixelOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool bottomUp = true;
    uint32_t bitsPerPixel = 0;
    uint32_t stride = 0;      // bytes of one row, padded to 4
    uint32_t fullBytes = 0;   // bytes of a row wholly taken by pixels
    uint32_t usedBits = 0;    // pixel bits in the byte after them (below 8)
    uint64_t pixelBytes() const { return uint64_t(stride) * height; }
};

// Reads the layout from the bytes before the pixel rows (head, which must reach pixelOffset).
bool parseHead(const uint8_t* h, size_t size, BmpLayout* out) {
    // A 14-byte file header and at least a 40-byte info header must be present, starting with BM.
    if (size < 14 + 40 || h[0] != 'B' || h[1] != 'M') return false;
    const uint32_t infoSize = loadLe32(h + 14);
    // Info header sizes from 40 to 124 bytes are accepted, and the whole info header must lie
    // within the given bytes.
    if (infoSize < 40 || infoSize > 124 || 14 + uint64_t(infoSize) > size) return false;
    BmpLayout l;
    l.pixelOffset = loadLe32(h + 10);
    const int32_t width = int32_t(loadLe32(h + 18));
    const int32_t height = int32_t(loadLe32(h + 22));
    l.bitsPerPixel = loadLe16(h + 28);
    const uint32_t compression = loadLe32(h + 30);
    // The plane count must be 1 and width positive; a negative height means rows stored top first,
    // and INT32_MIN is refused because it cannot be negated.
    if (loadLe16(h + 26) != 1 || width <= 0 || height == 0 || height == INT32_MIN) return false;
    l.width = uint32_t(width);
    l.bottomUp = height > 0;
    l.height = uint32_t(height > 0 ? height : -height);
    if (!dimensionsAllowed(l.width, l.height)) return false;
    switch (l.bitsPerPixel) {
    case 1: case 4: case 8: case 24:
        if (compression != 0) return false;  // run-length coded bitmaps are refused
        break;
    case 32:
        if (compression == 3) {  // bit fields: only the usual byte order B, G, R, spare
            // Masks sit at offset 54 both for a 40-byte header, which they follow, and for larger
            // ones, which hold them; only sizes 41..51 put them right after the header.
            const uint64_t masksAt = infoSize >= 52 ? 14 + 40 : 14 + uint64_t(infoSize);
            if (masksAt + 12 > size) return false;
            if (loadLe32(h + masksAt) != 0x00FF0000 || loadLe32(h + masksAt + 4) != 0x0000FF00 ||
                loadLe32(h + masksAt + 8) != 0x000000FF)
                return false;
        } else if (compression != 0) {
            return false;
        }
        break;
    default:
        return false;  // 16-bit and unusual depths
    }
    // Example: width 5 at 24 bits gives 120 row bits, stride 16, fullBytes 15, usedBits 0; width 3
    // at 1 bit gives stride 4, fullBytes 0, usedBits 3.
    const uint64_t rowBits = uint64_t(l.width) * l.bitsPerPixel;
    l.stride = uint32_t((rowBits + 31) / 32 * 4);
    l.fullBytes = uint32_t(rowBits / 8);
    l.usedBits = uint32_t(rowBits % 8);
    // The rows must start after the headers and no later than the end of head; decompressBmp
    // further requires them to start exactly at its end.
    if (l.pixelOffset < 14 + infoSize || l.pixelOffset > size) return false;
    *out = l;
    return true;
}

// Palette depths give one sample per pixel, the index; 24 and 32 bits give three colour channels,
// the fourth byte at 32 bits going to the extra channel.
uint32_t colourChannels(const BmpLayout& l) { return l.bitsPerPixel <= 8 ? 1 : 3; }

// The raster row y (top first) lives at this file row.
const uint8_t* fileRow(const uint8_t* pixels, const BmpLayout& l, uint32_t y) {
    return pixels + size_t(l.bottomUp ? l.height - 1 - y : y) * l.stride;
}

void rowToRaster(const uint8_t* row, const BmpLayout& l, uint8_t* out) {
    const uint32_t bpp = l.bitsPerPixel;
    if (bpp <= 8) {
        const uint32_t perByte = 8 / bpp, mask = (1u << bpp) - 1;
        for (uint32_t x = 0; x < l.width; ++x)
            out[x] = uint8_t(row[x / perByte] >> (8 - bpp * (x % perByte + 1)) & mask);
        return;
    }
    const uint32_t step = bpp / 8, stride = bpp == 32 ? 4 : 3;
    for (uint32_t x = 0; x < l.width; ++x, row += step, out += stride) {
        // The file holds blue, green, red (and a spare byte at 32 bits); the raster holds red,
        // green, blue.
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        if (bpp == 32) out[3] = row[3];
    }
}

void rasterToRow(const uint8_t* in, const BmpLayout& l, uint8_t* row) {
    const uint32_t bpp = l.bitsPerPixel;
    if (bpp <= 8) {
        const uint32_t perByte = 8 / bpp, mask = (1u << bpp) - 1;
        for (uint32_t x = 0; x < l.width; ++x)
            row[x / perByte] |= uint8_t((in[x] & mask) << (8 - bpp * (x % perByte + 1)));
        return;
    }
    const uint32_t step = bpp / 8, stride = bpp == 32 ? 4 : 3;
    for (uint32_t x = 0; x < l.width; ++x, row += step, in += stride) {
        row[0] = in[2];
        row[1] = in[1];
        row[2] = in[0];
        if (bpp == 32) row[3] = in[3];
    }
}

// Includes the partly used byte when usedBits is not zero, along with the row padding.
size_t slackPerRow(const BmpLayout& l) { return l.stride - l.fullBytes; }

}  // namespace

bool compressBmp(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored) {
    BmpLayout l;
    if (!parseHead(file.data(), file.size(), &l)) return false;
    if (l.pixelOffset + l.pixelBytes() > file.size()) return false;
    const uint8_t* pixels = file.data() + l.pixelOffset;

    Raster r;
    r.width = l.width;
    r.height = l.height;
    r.colourChannels = colourChannels(l);
    r.hasExtra = l.bitsPerPixel == 32;
    r.samples.resize(r.sampleCount());
    const size_t rasterRow = size_t(l.width) * r.channels();
    for (uint32_t y = 0; y < l.height; ++y)
        rowToRaster(fileRow(pixels, l, y), l, &r.samples[y * rasterRow]);

    // The bits of each row not taken by pixels, in file order; dropped when all zero.
    std::vector<uint8_t> slack;
    // The top usedBits bits of the partial byte hold pixels: usedBits 3 gives 0x1FE0, truncated to
    // 0xE0; usedBits 0 gives 0, so the whole byte counts as slack.
    const uint8_t pixelMask = uint8_t(0xFF00 >> l.usedBits);
    bool anySlack = false;
    for (uint32_t row = 0; row < l.height; ++row) {
        // Slack is gathered by file row, not raster row; decompressBmp puts it back by the same
        // file row index.
        const uint8_t* p = pixels + size_t(row) * l.stride + l.fullBytes;
        for (size_t i = 0; i < slackPerRow(l); ++i) {
            const uint8_t b = i == 0 ? uint8_t(p[0] & ~pixelMask) : p[i];
            anySlack |= b != 0;
            slack.push_back(b);
        }
    }
    // An all-zero slack is stored as an empty block; the decoder's zero-filled rows recreate it.
    if (!anySlack) slack.clear();

    ByteWriter out(stored);
    out.block(std::vector<uint8_t>(file.begin(), file.begin() + l.pixelOffset));
    out.block(std::vector<uint8_t>(pixels + l.pixelBytes(), file.data() + file.size()));
    out.block(slack);
    return writeRaster(r, choiceForOption(option, l.bitsPerPixel <= 8), option, out);
}

bool decompressBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* file) {
    ByteReader in(data, size);
    const uint8_t *head = nullptr, *tail = nullptr, *slack = nullptr;
    size_t headSize = 0, tailSize = 0, slackSize = 0;
    BmpLayout l;
    if (!in.block(&head, &headSize) || !in.block(&tail, &tailSize) ||
        !in.block(&slack, &slackSize) || !parseHead(head, headSize, &l) ||
        l.pixelOffset != headSize)
        return false;
    // Slack is either absent or exactly slackPerRow bytes for each row.
    if (slackSize != 0 && slackSize != slackPerRow(l) * l.height) return false;
    Raster r;
    if (!readRaster(in, &r) || r.width != l.width || r.height != l.height ||
        r.colourChannels != colourChannels(l) || r.hasExtra != (l.bitsPerPixel == 32))
        return false;

    file->assign(head, head + headSize);
    // The zero fill supplies padding and unused bits when no slack was stored.
    file->resize(headSize + l.pixelBytes(), 0);
    uint8_t* pixels = file->data() + headSize;
    // Slack goes in before the pixels because rasterToRow ORs pixel bits onto the partial byte,
    // which the slack already fills.
    if (slackSize)
        for (uint32_t row = 0; row < l.height; ++row)
            std::memcpy(pixels + size_t(row) * l.stride + l.fullBytes,
                        slack + size_t(row) * slackPerRow(l), slackPerRow(l));
    const size_t rasterRow = size_t(l.width) * r.channels();
    for (uint32_t y = 0; y < l.height; ++y)
        rasterToRow(&r.samples[y * rasterRow], l,
                    pixels + size_t(l.bottomUp ? l.height - 1 - y : y) * l.stride);
    file->insert(file->end(), tail, tail + tailSize);
    return true;
}

}  // namespace norvane::image
