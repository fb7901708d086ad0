// libCompressWav.so entry points. This first version refuses every file, so VqzLib can link and
// fall back to another method; the lossless sound codec replaces it.
#include "norvane/codec.h"

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT *, ChunkCallback) {
    return 0;
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT *, ChunkCallback) {
    return 0;
}
