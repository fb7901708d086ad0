// Compression side of the wave codec: a canonical PCM wave file to the stored stream of
// wave_format.h, handed to the host in chunks.
#pragma once

#include "norvane/codec.h"

namespace norvane::wave {

// True when the file was taken and compressed completely; false when it is not a canonical PCM
// wave file, cannot be read, or the host stopped. Every option codes the same way.
bool compressWave(const char* path, ChunkCallback callback);

}  // namespace norvane::wave
