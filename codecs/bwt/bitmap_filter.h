// The pixel predictor in front of the block sort: in a BMP file with 24 or 32 bits per pixel,
// every pixel byte is replaced by what a predictor from its left, upper and upper-left
// neighbours missed (median edge detector, on green and on red and blue less green), so that
// smooth photographs leave mostly small numbers for the block sort. Header, row padding and
// anything after the pixels stay as they are. The transform is its own exact inverse's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace norvane::bwt {

// Where a BMP's pixels lie.
struct BitmapLayout {
    uint32_t offset = 0;  // first pixel byte
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bytesPerPixel = 0;  // 3 or 4
    uint32_t stride = 0;         // bytes per row, padding included
};

// True for an uncompressed BMP of 24 or 32 bits per pixel whose pixels lie inside the file.
bool findBitmap(const uint8_t* file, size_t size, BitmapLayout* out);

void predictPixels(uint8_t* file, const BitmapLayout& layout);
// False when keepGoing, asked every few rows, says to stop.
bool restorePixels(uint8_t* file, const BitmapLayout& layout, const std::function<bool()>& keepGoing);

}  // namespace norvane::bwt
