// JPEG pictures in the image codec: recompressed with JPEG XL so that the original file is
// rebuilt byte for byte. Record: u32 length of the JPEG | the JPEG XL stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::image {

// Appends the JPEG's stored form; false for a JPEG whose exact rebuilding libjxl cannot promise
// (checked by rebuilding it here).
bool compressJpeg(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored);

// Rebuilds the JPEG from its stored form (after the kind byte).
bool decompressJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>* file);

}  // namespace norvane::image
