// TIFF pictures in the image codec. TIFF reaches the codec in the exact mode as well, so it is
// always restored byte for byte: only single-page, uncompressed, chunky 8-bit pictures in
// strips (grey, palette, RGB, with or without one alpha sample) are taken; their strips are
// coded losslessly and every other byte of the file is kept as it was.
#pragma once


#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::image {

// True when the file at path is a TIFF that compressTiff takes (the TIFF probe's answer). Reads
// only the header, the directory and the strip tables.
bool tiffIsTaken(const char* path);

// Appends the TIFF's stored form; false when the file is not a TIFF the codec takes.
bool compressTiff(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored);

// Rebuilds the TIFF from its stored form (after the kind byte); false on any inconsistency.
bool decompressTiff(const uint8_t* data, size_t size, std::vector<uint8_t>* file);

}  // namespace norvane::image
