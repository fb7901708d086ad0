// The wave codec's model of PCM sound, one frame (a sample of every channel) at a time:
//  - stereo becomes mid and side; other layouts keep their channels;
//  - each channel runs a cascade of adaptive predictors, each stage predicting what the one
//    before it left: a short normalised LMS filter on the samples, a longer one on its errors,
//    and a sign-sign LMS filter on what remains;
//  - the final error is coded with adaptive binary decisions whose scale follows the running
//    size of the errors;
//  - whole frames that repeat earlier sound exactly (loops in rendered music, repeated sounds in
//    synthetic speech) are found through a hash of the last few frames and coded as one
//    decision while the repetition lasts.
// All arithmetic is integer with bounded intermediate values, so every machine decodes the same.
#pragma once

#include "codecs/wave/wave_format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norvane::wave {

class SoundModel {
public:
    explicit SoundModel(const PcmLayout& layout);
    ~SoundModel();
    SoundModel(const SoundModel&) = delete;
    SoundModel& operator=(const SoundModel&) = delete;

    // Codes one frame of samples (signed: 8-bit samples minus 128). The encoder reads frame[],
    // the decoder fills it; false when a decoded frame is impossible (damaged data).
    template <class Coder, bool kDecode>
    bool code(Coder& rc, int32_t* frame);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::wave
