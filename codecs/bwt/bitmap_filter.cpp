// Median-edge prediction over BMP pixels, on decorrelated colour planes.
#include "codecs/bwt/bitmap_filter.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstdlib>

namespace norvane::bwt {
namespace {

// Picks the median-edge prediction: when c is at or above both a and b, the smaller of them; at or
// below both, the larger; otherwise the gradient a + b - c. For a=10, b=20, c=15 that is 15.
int median(int a, int b, int c) {
    if (c >= std::max(a, b)) return std::min(a, b);
    if (c <= std::min(a, b)) return std::max(a, b);
    return a + b - c;
}

// The plane values of the pixel at p: green, red less green, blue less green (BMP stores B, G,
// R), and the fourth byte as it is.
void planes(const uint8_t* p, uint32_t bytesPerPixel, int* v) {
    // Values wrap modulo 256. For stored B=50, G=100, R=90 this gives 100, 246 and 206.
    v[0] = p[1];
    v[1] = (p[2] - p[1]) & 0xFF;
    v[2] = (p[0] - p[1]) & 0xFF;
    if (bytesPerPixel == 4) v[3] = p[3];
}

// Prediction of each plane value of pixel (x, y) from the original pixels around it.
void predict(const uint8_t* file, const BitmapLayout& l, uint32_t x, uint32_t y, int* pred) {
    const uint8_t* row = file + l.offset + size_t(y) * l.stride;
    int a[4] = {}, b[4] = {}, c[4] = {};
    // Neighbours outside the picture stay 0, so pixel (0, 0) is predicted as all zeros and keeps
    // its plane values.
    if (x > 0) planes(row + (x - 1) * l.bytesPerPixel, l.bytesPerPixel, a);
    if (y > 0) planes(row - l.stride + x * l.bytesPerPixel, l.bytesPerPixel, b);
    if (x > 0 && y > 0) planes(row - l.stride + (x - 1) * l.bytesPerPixel, l.bytesPerPixel, c);
    // The first row uses only the left neighbour and the first column only the one above.
    for (uint32_t k = 0; k < l.bytesPerPixel; ++k)
        pred[k] = x > 0 && y > 0 ? median(a[k], b[k], c[k]) : x > 0 ? a[k] : b[k];
}

}  // namespace

bool findBitmap(const uint8_t* f, size_t size, BitmapLayout* out) {
    // 54 is the 14-byte file header plus the smallest 40-byte info header.
    if (size < 54 || f[0] != 'B' || f[1] != 'M') return false;
    const uint32_t header = loadLe32(f + 14);
    if (header < 40) return false;
    const int32_t width = int32_t(loadLe32(f + 18)), height = int32_t(loadLe32(f + 22));
    const uint32_t bits = loadLe16(f + 28), compression = loadLe32(f + 30);
    if ((bits != 24 && bits != 32) || !(compression == 0 || (compression == 3 && bits == 32))) return false;
    // Rows are taken in stored order, so top-down and bottom-up files transform alike. INT32_MIN
    // is refused because std::abs cannot negate it.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    BitmapLayout l;
    l.offset = loadLe32(f + 10);
    l.width = uint32_t(width);
    l.rows = uint32_t(std::abs(height));
    l.bytesPerPixel = bits / 8;
    // Rows round up to 4 bytes. Width 301 at 24 bits: (7224 + 31) / 32 * 4 = 904, so 903 pixel
    // bytes plus 1 padding byte.
    l.stride = uint32_t((uint64_t(l.width) * bits + 31) / 32 * 4);
    // The pixel extent is checked in 64 bits so that large width or row counts cannot wrap past
    // the file size.
    if (uint64_t(l.width) * l.bytesPerPixel > UINT32_MAX || l.offset < 54 ||
        uint64_t(l.offset) + uint64_t(l.stride) * l.rows > size)
        return false;
    *out = l;
    return true;
}

void predictPixels(uint8_t* file, const BitmapLayout& l) {
    // Bottom-up, right to left, so the neighbours still hold their original values.
    for (uint32_t y = l.rows; y-- > 0;) {
        uint8_t* row = file + l.offset + size_t(y) * l.stride;
        for (uint32_t x = l.width; x-- > 0;) {
            int pred[4] = {}, v[4] = {};
            predict(file, l, x, y, pred);
            uint8_t* p = row + size_t(x) * l.bytesPerPixel;
            planes(p, l.bytesPerPixel, v);
            // The residuals are stored modulo 256 in the pixel's own byte slots: green's in G,
            // red-less-green's in R, blue-less-green's in B.
            p[1] = uint8_t(v[0] - pred[0]);
            p[2] = uint8_t(v[1] - pred[1]);
            p[0] = uint8_t(v[2] - pred[2]);
            if (l.bytesPerPixel == 4) p[3] = uint8_t(v[3] - pred[3]);
        }
    }
}

// Goes top-down, left to right, the reverse of predictPixels, so every neighbour predict reads is
// already restored.
bool restorePixels(uint8_t* file, const BitmapLayout& l, const std::function<bool()>& keepGoing) {
    for (uint32_t y = 0; y < l.rows; ++y) {
        // Also polled before row 0.
        if (y % 64 == 0 && !keepGoing()) return false;
        uint8_t* row = file + l.offset + size_t(y) * l.stride;
        for (uint32_t x = 0; x < l.width; ++x) {
            int pred[4] = {};
            predict(file, l, x, y, pred);
            uint8_t* p = row + size_t(x) * l.bytesPerPixel;
            // For pred 100 and stored 0, green is 100. For red's plane value 246, the restored red
            // is (246 + 100) & 0xFF = 90.
            const int g = (p[1] + pred[0]) & 0xFF;
            const int rg = (p[2] + pred[1]) & 0xFF, bg = (p[0] + pred[2]) & 0xFF;
            p[1] = uint8_t(g);
            p[2] = uint8_t(rg + g);
            p[0] = uint8_t(bg + g);
            if (l.bytesPerPixel == 4) p[3] = uint8_t(p[3] + pred[3]);
        }
    }
    return true;
}

}  // namespace norvane::bwt
