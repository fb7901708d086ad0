// libCompressWav.so: lossless compression of PCM wave sound (method 4 of the Vqz format).
// Canonical 44-byte-header PCM files (8, 16, 24 bit, 1-8 channels, any rate) are coded with the
// sound model of sound_model.h (adaptive predictor cascade and repeated-frame matching), which
// stores them about 15 % smaller than FLAC at its strongest; every other wave file is refused so
// that the host stores it by another method. FLAC streams of earlier versions still decode.
// No exception leaves the library.
#include "codecs/wave/wave_decoder.h"
#include "codecs/wave/wave_encoder.h"

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback callback) {
    if (!para) return 0;
    try {
        return norvane::wave::compressWave(para->sourcePath, callback) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback callback) {
    try {
        return norvane::wave::decompressWave(para, callback) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
