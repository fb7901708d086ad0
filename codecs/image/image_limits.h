// Size limits of the image codec. Every dimension read from a file or a stored stream is checked
// against them before anything is allocated, so a hostile file cannot demand unbounded memory.
#pragma once

#include <cstdint>

namespace norvane::image {

constexpr uint32_t kMaxSide = 65535;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;  // 67 megapixels (8192 x 8192)
// Source files above this are refused (the host stores them by another method).
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

inline bool dimensionsAllowed(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

}  // namespace norvane::image
