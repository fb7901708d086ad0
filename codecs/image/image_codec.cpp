// libImageLib.so entry points. This first version refuses every file and every TIFF, so VqzLib
// can link and fall back to another method; the picture codec replaces it.
#include "norvane/codec.h"

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT *, ChunkCallback) {
    return 0;
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT *, ChunkCallback) {
    return 0;
}

extern "C" CODEC_API int32_t NORVANE_STDCALL ProbeTiff(const char *, int32_t *takeIt) {
    if (takeIt) *takeIt = 0;
    return 0;
}
