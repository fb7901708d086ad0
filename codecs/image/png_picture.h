// PNG pictures in the image codec (the lossy image mode only). The pixels of 8-bit grey, grey +
// alpha, RGB and RGBA pictures are coded visually lossless, with alpha kept exactly; palette and
// low-depth grey pictures, and pictures with a transparent key colour, are kept exactly, since a
// nearby value would be another colour or change what is transparent. Every chunk but the image
// data is kept as it was, so the restored PNG has the same size, colour type, depth, palette and
// metadata. The restored file is never longer than the original (checked when compressing), as
// the host bounds decoded output by the original size. 16-bit and animated PNGs are refused.
#pragma once


#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::image {

// Appends the PNG's stored form; false when the file is not a PNG the codec takes.
bool compressPng(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored);

// Rebuilds a PNG from its stored form (after the kind byte); false on any inconsistency.
bool decompressPng(const uint8_t* data, size_t size, std::vector<uint8_t>* file);

}  // namespace norvane::image
