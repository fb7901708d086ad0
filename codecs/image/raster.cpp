// Splitting a raster into its JPEG XL streams and joining them again.
#include "codecs/image/raster.h"

#include "codecs/image/image_limits.h"

#include <algorithm>

namespace norvane::image {
namespace {

// Values of the extra-channel byte in the record; readRaster refuses any value above kCodedExtra.
enum ExtraMode : uint8_t { kNoExtra = 0, kConstantExtra = 1, kCodedExtra = 2 };

}  // namespace

bool writeRaster(const Raster& r, const JxlChoice& colourChoice, int option, ByteWriter& out) {
    // The sample count must equal width × height × channels, so the split loop below never reads
    // past the end of the samples.
    if ((r.colourChannels != 1 && r.colourChannels != 3) || !dimensionsAllowed(r.width, r.height) ||
        r.samples.size() != r.sampleCount())
        return false;
    // Widening to size_t before multiplying keeps the pixel count from wrapping around in 32 bits.
    const size_t pixels = size_t(r.width) * r.height;
    const uint32_t stride = r.channels();
    Bytes colour, extra;
    const Bytes* colourSamples = &r.samples;
    // Interleaved pixels are split so colour and extra are coded as separate planes; without an
    // extra channel, the samples are coded where they are.
    if (r.hasExtra) {
        colour.resize(pixels * r.colourChannels);
        extra.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            std::copy_n(&r.samples[i * stride], r.colourChannels, &colour[i * r.colourChannels]);
            extra[i] = r.samples[i * stride + r.colourChannels];
        }
        colourSamples = &colour;
    }

    Bytes colourStream;
    if (!encodePlanes(colourSamples->data(), r.width, r.height, r.colourChannels, colourChoice,
                      &colourStream))
        return false;
    uint8_t mode = kNoExtra, constant = 0;
    Bytes extraStream;
    if (r.hasExtra) {
        constant = extra[0];
        // A channel whose every byte equals the first byte is stored only as that byte (mode 1),
        // so a fully opaque alpha adds no stream.
        const bool varies = std::any_of(extra.begin(), extra.end(),
                                        [&](uint8_t v) { return v != constant; });
        mode = varies ? kCodedExtra : kConstantExtra;
        if (varies && !encodePlanes(extra.data(), r.width, r.height, 1,
                                    choiceForOption(option, true), &extraStream))
            return false;
    }
    // This field order must match readRaster; the constant byte is written even when the mode does
    // not use it.
    out.u32(r.width);
    out.u32(r.height);
    out.u8(uint8_t(r.colourChannels));
    out.u8(mode);
    out.u8(constant);
    out.block(colourStream);
    if (mode == kCodedExtra) out.block(extraStream);
    return true;
}

bool readRaster(ByteReader& in, Raster* r) {
    uint8_t colourChannels = 0, mode = 0, constant = 0;
    const uint8_t* colourData = nullptr;
    size_t colourSize = 0;
    if (!in.u32(&r->width) || !in.u32(&r->height) || !in.u8(&colourChannels) || !in.u8(&mode) ||
        !in.u8(&constant) || !in.block(&colourData, &colourSize))
        return false;
    // Channel count, mode and dimensions are checked before any decoding or allocation sized by
    // them.
    if ((colourChannels != 1 && colourChannels != 3) || mode > kCodedExtra ||
        !dimensionsAllowed(r->width, r->height))
        return false;
    r->colourChannels = colourChannels;
    r->hasExtra = mode != kNoExtra;

    Bytes colour;
    if (!decodePlanes(colourData, colourSize, r->width, r->height, colourChannels, &colour))
        return false;
    if (!r->hasExtra) {
        r->samples = std::move(colour);
        return true;
    }
    const size_t pixels = size_t(r->width) * r->height;
    Bytes extra;
    if (mode == kCodedExtra) {
        const uint8_t* extraData = nullptr;
        size_t extraSize = 0;
        if (!in.block(&extraData, &extraSize) ||
            !decodePlanes(extraData, extraSize, r->width, r->height, 1, &extra))
            return false;
    } else {
        // In constant mode, the channel is rebuilt by repeating the stored byte once per pixel.
        extra.assign(pixels, constant);
    }
    const uint32_t stride = r->channels();
    r->samples.resize(pixels * stride);
    // Pixels are re-interleaved: with 3 colour channels the stride is 4, so pixel i's RGB lands at
    // 4i..4i+2 and its extra byte at 4i+3.
    for (size_t i = 0; i < pixels; ++i) {
        std::copy_n(&colour[i * colourChannels], colourChannels, &r->samples[i * stride]);
        r->samples[i * stride + colourChannels] = extra[i];
    }
    return true;
}

}  // namespace norvane::image
