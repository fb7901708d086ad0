// What the codec option (1..4) means for pictures. VqzLib passes its compression level (1..3),
// or 2 when a first attempt failed; 4 is accepted as the strongest setting.
//   option  lossy distance   libjxl effort, lossy   libjxl effort, JPEG   libjxl effort, lossless
//     1          0.6                 3                      3                      2
//     2          0.8                 5                      5                      3
//     3          1.0                 7                      7                      5
//     4          1.0                 8                      7                      7
// Lossy coding serves photos and art in 24/32-bit bitmaps and 8-bit PNGs. A distance of 1.0 is
// libjxl's visually lossless point (butteraugli 3-norm about 1); the lower options trade size for
// a wider margin. Lossless coding (TIFF, palette indices, alpha) is far slower per effort step,
// hence its own scale. JPEG recompression is always exact; past effort 7 it took 60 % more time
// for 0.3 % of size on the corpus's photos and wallpapers, so it stops there.
#pragma once

#include "codecs/image/jxl_coding.h"

#include <algorithm>

namespace norvane::image {

inline JxlChoice choiceForOption(int option, bool lossless) {
    static constexpr float kDistance[] = {0.6f, 0.8f, 1.0f, 1.0f};
    static constexpr int kLossyEffort[] = {3, 5, 7, 8};
    static constexpr int kLosslessEffort[] = {2, 3, 5, 7};
    const int i = std::clamp(option, 1, 4) - 1;
    return JxlChoice{lossless, kDistance[i], lossless ? kLosslessEffort[i] : kLossyEffort[i]};
}

inline int jpegEffortForOption(int option) {
    static constexpr int kJpegEffort[] = {3, 5, 7, 7};
    return kJpegEffort[std::clamp(option, 1, 4) - 1];
}

}  // namespace norvane::image
