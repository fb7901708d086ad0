/* The interface every Norvane codec library offers to VqzLib: one whole file in, stored bytes out
 * in chunks through a callback (and back again). Six libraries share it: libLzmaCodec,
 * libCompressText, libImageLib, libCompressWav, libDeflate and libCompressBwt. Each exports
 * exactly CompressFile and DeCompressFile (libImageLib also ProbeTiff), all extern "C".
 *
 * A codec never writes output files itself; every byte goes to the caller's chunk callback,
 * together with progress figures. Chunk memory belongs to the codec and is valid only during the
 * callback: the caller copies what it keeps. No exception leaves a codec. A codec that cannot
 * restore a file exactly refuses it (CompressFile returns 0), so VqzLib's method chain goes on.
 *
 * The stored streams (all numbers little-endian):
 *
 * libDeflate (method 5, the catch-all): one leading byte names the coder that ran, then its data.
 *   0x06 stored: the file's bytes as they are (data that shrinks nowhere)
 *   0x07 raw deflate (RFC 1951) by libdeflate: u64 size | u32 chunk size (min(size, 8 MiB), at
 *        least 1) | per chunk: u32 coded length | one complete raw deflate stream of the chunk
 *   0x0E LZMA2: u64 size | u32 dictionary size | liblzma raw LZMA2 data up to its end marker
 *   0x0F as 0x0E, the data behind the x86 branch filter (BCJ) before LZMA2
 *   0x16 as 0x0E, the data behind the ARM64 branch filter before LZMA2
 *   0x17 JPEG: u32 size of the JPEG | a JPEG XL stream that rebuilds it byte for byte
 *   0x1E text: the text model's stream (libCompressText below, after its coder byte)
 *   0x1F x86 branch split: u64 size | u32 n | n bytes: LZMA2 body (as 0x0E) of the code with
 *        the operands of converted calls (E8), jumps (E9) and conditional jumps (0F 8x) taken
 *        out | u32 n | LZMA2 body of the call targets | u32 n | LZMA2 body of the jump targets
 *        (absolute, big-endian) | the convert-or-not decisions, range-coded, to the end
 *   The values all have bits 1 and 2 set (block type 3, which no raw deflate stream begins
 *   with): any other first byte starts a plain raw deflate stream of earlier versions.
 *
 * libCompressText (method 2): "NTX1" | coder byte | data.
 *   coder 1, the context model: u8 maximum order (2..64) | u32 model memory in KiB | u64 size |
 *   u32 segment size | the segments (each a fresh model) range-coded one after another.
 *   coder 2, brotli: a standard brotli stream.
 *   A stream without the magic is a plain brotli stream of earlier versions.
 *
 * libCompressWav (method 4): "NWV2" | u8 channels | u8 bits per sample | u64 frames |
 *   u32 p | p bytes before the samples | u32 s | s bytes after the last whole frame | the frames
 *   range-coded by the sound model (predictor cascade and repeated-frame matching). Decoding
 *   hands over the file with its first 44 bytes repeated at the end, for VqzLib's wave fix.
 *   "NWV1" streams of earlier versions hold the canonical 44-byte header, a tail and FLAC.
 *
 * libCompressBwt (method 6): "NBS1" | u8 filter (0 none, 1 BMP pixel predictor) | u64 size |
 *   u32 block size | u32 blocks | one range-coded stream of, per block, its 32-bit primary
 *   index and its block-sorted bytes. A stream without the magic is a bzip2 stream of earlier
 *   versions.
 *
 * Every decoder bounds what it allocates by the sizes its header states (and refuses headers an
 * encoder would not write), and never hands over more than the stated size.
 */
#ifndef NORVANE_CODEC_H
#define NORVANE_CODEC_H

#include "norvane/abi.h"

#define CODEC_API NORVANE_EXPORT

#ifdef __cplusplus
extern "C" {
#endif

/* The work folder is held inside the decompress record: 271 characters and the NUL. */
#define CODEC_PATH_FIELD 272

#pragma pack(push, 1)

/* Built by VqzLib for CompressFile. The codec may not keep any pointer after returning. */
typedef struct COMPRESS_PARA_STRUCT {
    const char *sourcePath; /* full path of the file to compress */
    uint8_t option;         /* 1..4; its meaning belongs to each codec */
    uint8_t unused[3];      /* not set */
    const char *extra;      /* an empty string */
} COMPRESS_PARA_STRUCT;

/* Built by VqzLib for DeCompressFile. */
typedef struct DECOMPRESS_PARA_STRUCT {
    const char *name;        /* the entry's stored name */
    uint8_t level;           /* the entry's level, 1..3 (codecs accept 1..4) */
    uint8_t sourceKind;      /* 0: stored bytes in memory (data); otherwise in sourceFile */
    uint8_t unused[2];       /* not set */
    int32_t packedSize;      /* number of stored bytes */
    const uint8_t *data;     /* the stored bytes when sourceKind is 0 */
    const char *sourceFile;  /* a file holding exactly the stored bytes when sourceKind is not 0 */
    char workFolder[CODEC_PATH_FIELD]; /* folder for the codec's temporary files */
} DECOMPRESS_PARA_STRUCT;

/* One chunk of output with progress figures; built by the codec. */
typedef struct DLL_CALLBACK_STRUCT {
    int32_t total;        /* input bytes in all (file size, or stored size when decoding) */
    int32_t done;         /* input bytes consumed so far */
    int32_t length;       /* bytes of output in this chunk (may be 0) */
    const uint8_t *chunk; /* the output bytes; valid only during the call */
} DLL_CALLBACK_STRUCT;

typedef DLL_CALLBACK_STRUCT DLL_CALLBACK_DE_STRUCT;

#pragma pack(pop)

/* The caller's chunk callback: (context value chosen by the codec, the chunk) -> non-zero go on,
 * 0 stop. Norvane's codecs pass a null context. */
typedef int32_t(NORVANE_STDCALL *ChunkCallback)(intptr_t context, DLL_CALLBACK_STRUCT *chunk);

/* Compresses the whole file. A non-zero low 16 bits of the result means the file was compressed
 * completely; 0 means refused or failed (output already delivered is then to be discarded). */
typedef int32_t(NORVANE_STDCALL *CompressFileFn)(COMPRESS_PARA_STRUCT *para, ChunkCallback cb);

/* Decodes stored bytes back into the file's bytes. 1 done, 0 failed. */
typedef int32_t(NORVANE_STDCALL *DeCompressFileFn)(DECOMPRESS_PARA_STRUCT *para, ChunkCallback cb);

/* The image codec's TIFF probe: sets *takeIt to 1 exactly when the TIFF at path is one the image
 * codec restores byte for byte, otherwise to 0. The result is not used. */
typedef int32_t(NORVANE_STDCALL *ProbeTiffFn)(const char *path, int32_t *takeIt);

/* Each codec library defines these two (and libImageLib also ProbeTiff). */
CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT *para, ChunkCallback cb);
CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT *para, ChunkCallback cb);
CODEC_API int32_t NORVANE_STDCALL ProbeTiff(const char *path, int32_t *takeIt);

#ifdef __cplusplus
} /* extern "C" */

NORVANE_SIZE_CHECK(COMPRESS_PARA_STRUCT, 12, 20);
NORVANE_SIZE_CHECK(DECOMPRESS_PARA_STRUCT, 292, 304);
NORVANE_SIZE_CHECK(DLL_CALLBACK_STRUCT, 16, 20);
#endif

#endif /* NORVANE_CODEC_H */
