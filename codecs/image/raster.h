// A picture's samples as the codec codes them, and their record in the stored stream.
// Colour channels (1 grey or palette index, or 3 RGB) go through JPEG XL, lossy or lossless as
// the format path chooses; an extra channel (alpha, or the spare byte of a 32-bit bitmap) is
// always kept exactly: as one constant when it never varies, otherwise coded losslessly apart.
#pragma once

#include "codecs/image/byte_io.h"
#include "codecs/image/coding_options.h"

#include <cstdint>
#include <vector>

namespace norvane::image {

struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colourChannels = 0;  // 1 or 3
    bool hasExtra = false;
    std::vector<uint8_t> samples;  // top row first, channels interleaved, extra last

    uint32_t channels() const { return colourChannels + (hasExtra ? 1 : 0); }
    size_t sampleCount() const { return size_t(width) * height * channels(); }
};

// Record: u32 width | u32 height | u8 colour channels | u8 extra (0 none, 1 constant, 2 coded)
//         | u8 constant | block colour stream | [block extra stream when coded]
// The colour channels are coded as colourChoice says; the extra channel exactly, with the
// lossless effort of the option (1..4, see coding_options.h).
bool writeRaster(const Raster& raster, const JxlChoice& colourChoice, int option, ByteWriter& out);

// Reads the record; false on any inconsistency or when dimensions exceed the codec's limits.
bool readRaster(ByteReader& in, Raster* raster);

}  // namespace norvane::image
