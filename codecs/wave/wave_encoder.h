// Compression side of the wave codec: a canonical PCM wave file to the stored stream of
// wave_format.h, handed to the host in chunks.
#pragma once

#include "norvane/codec.h"

namespace norvane::wave {

// Option 1..4 -> FLAC compression level 0, 3, 5, 8 (fastest .. smallest). VqzLib passes its level
// plus one, so its levels 1, 2 and 3 use FLAC levels 3, 5 and 8. Other values are clamped.
int flacLevelForOption(int option);

// True when the file was taken and compressed completely; false when it is not a canonical PCM
// wave file, cannot be read, or the host stopped.
bool compressWave(const char* path, int option, ChunkCallback callback);

}  // namespace norvane::wave
