// Decompression side of the wave codec: the stored stream back to the wave file's bytes.
#pragma once

#include "norvane/codec.h"

namespace norvane::wave {

// Hands the host the 44 header bytes, the sound data, then the 44 header bytes once more: the
// host's wave fix drops the first 44 bytes and moves the last 44 to the front, which gives back
// the original file. True when the whole stream decoded cleanly.
bool decompressWave(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback callback);

}  // namespace norvane::wave
