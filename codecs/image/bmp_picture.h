// Windows bitmaps in the image codec. Everything but the pixel rows (file and info headers,
// masks, palette, anything after the rows) is kept byte for byte, so the restored file is a
// bitmap with the same header. 24- and 32-bit pixels are coded visually lossless; 1-, 4- and
// 8-bit palette indices exactly, as approximating an index would pick another colour. Only
// uncompressed bitmaps (and 32-bit ones with the usual BGRA masks) are taken.
#pragma once


#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::image {

// Appends the bitmap's stored form; false when the file is not a bitmap the codec takes.
bool compressBmp(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored);

// Rebuilds a bitmap from its stored form (after the kind byte); false on any inconsistency.
bool decompressBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* file);

}  // namespace norvane::image
