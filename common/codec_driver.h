// The part every codec library shares: reading the source (a file, or stored bytes in memory or
// in a file), feeding a streaming coder, and handing its output to the caller's chunk callback
// with the progress figures of the codec interface. A codec supplies only its StreamCoder.
#pragma once

#include "norvane/codec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace norvane::codec {

enum class CoderStatus {
    More,    // consumed what it could; call again with more input or more output space
    Done,    // the stream is complete
    Failed,  // corrupt input, bad settings or out of memory
};

// A streaming compressor or decompressor in the shape zlib, liblzma, libbz2 and brotli share.
// code() advances in/inLen and out/outLen past what it consumed and produced. finishing is true
// once every input byte has been offered. It must make progress whenever it returns More with
// input left and output space available, or report Done / Failed.
class StreamCoder {
public:
    virtual ~StreamCoder() = default;
    virtual CoderStatus code(const uint8_t*& in, size_t& inLen, uint8_t*& out, size_t& outLen,
                             bool finishing) = 0;
    // Decoders: whether input left after the end of the stream is acceptable. The formats that
    // are Norvane's own reject it; the LZMA stream simply ends at its end marker.
    virtual bool allowsTrailingInput() const { return false; }
};

// Every call owns one output buffer of this size.
inline constexpr size_t kOutputBufferSize = 512 * 1024;
// Compression reports after every this many input bytes...
inline constexpr size_t kCompressReportStep = 4096;
// ...and decompression after every this many output bytes.
inline constexpr size_t kDecompressReportStep = 256 * 1024;

// Builds the compressor for an option already checked to be 1..4 and a source of sourceSize
// bytes. Null means the coder could not be set up (the call then fails).
using CompressorFactory =
    std::function<std::unique_ptr<StreamCoder>(int option, uint64_t sourceSize)>;

// CompressFile: opens para->sourcePath (a regular file), checks the option (1..4), then feeds the
// file to the coder. The callback gets total = file size and done = input consumed after every
// 4096 input bytes, with the output produced so far (possibly none); a 0 reply stops the work and
// the result is 0. After the last input byte the coder is finished and the remaining output is
// delivered in a final call whose reply is not used (the work is complete by then), so a file
// shorter than one step never sees a reply that counts. Result 1 done, 0 failed.
int32_t compressFile(const COMPRESS_PARA_STRUCT* para, ChunkCallback cb,
                     const CompressorFactory& makeCoder);

// DeCompressFile: checks the level (1..4), reads the stored bytes from memory (sourceKind 0:
// data/packedSize) or from para->sourceFile, and feeds them to the decoder. The callback gets
// total = stored size, done = input consumed and the output of every 256 KiB; a 0 reply stops the
// work with result 0. Truncated input, a decoder failure, or input left after the end of the
// stream (unless the coder allows it) fail with 0. The remaining output goes to a final call whose
// reply is not used. Result 1 done, 0 failed.
int32_t decompressFile(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb,
                       const std::function<std::unique_ptr<StreamCoder>()>& makeCoder);

}  // namespace norvane::codec
