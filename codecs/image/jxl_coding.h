// JPEG XL underneath the image codec: planes of 8-bit samples coded lossy (visually lossless) or
// lossless, and JPEG files recompressed so that the exact original bytes can be rebuilt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::image {

using Bytes = std::vector<uint8_t>;

// libjxl codes and decodes in one call: job runs on a thread of its own (codec::runAside) while
// keepGoing asks the host now and then, and the libjxl coders it starts give up once the caller
// stops waiting. True when the job ended and returned true. job must own everything it uses
// (captured by value or shared), since a stopped caller returns at once.
bool runAside(const std::function<bool()>& keepGoing, std::function<bool()> job);

struct JxlChoice {
    bool lossless = true;
    float distance = 1.0f;  // butteraugli distance for lossy coding; 1.0 is visually lossless
    int effort = 7;         // 1 (fastest) .. 9 (smallest)
};

// width x height samples of 1 (grey) or 3 (RGB) interleaved 8-bit channels. Lossless coding is
// verified by decoding it again; false when libjxl fails or the check differs.
bool encodePlanes(const uint8_t* samples, uint32_t width, uint32_t height, uint32_t channels,
                  const JxlChoice& choice, Bytes* out);

// Decodes what encodePlanes wrote; false unless the stream is a single still frame of exactly
// width x height with the given colour channels, which are checked before any image memory is
// allocated. out receives width * height * channels samples.
bool decodePlanes(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                  uint32_t channels, Bytes* out);

// Recompresses a JPEG file; the result rebuilds the JPEG byte for byte, which is verified here.
// False for JPEGs libjxl cannot represent exactly (CMYK, arithmetic coding, ...).
bool recompressJpeg(const Bytes& jpeg, int effort, Bytes* out);

// Rebuilds the JPEG from recompressJpeg's output; false when it would exceed expectedSize bytes
// or differ in length from it.
bool reconstructJpeg(const uint8_t* data, size_t size, size_t expectedSize, Bytes* out);

}  // namespace norvane::image
