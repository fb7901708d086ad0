// The stream decoders that the engine's own readers use (ZIP, gzip): stored, deflate (zlib),
// Deflate64 (our own inflater: zlib has none), bzip2 (libbz2), LZMA and xz (liblzma). Each pulls
// compressed bytes from a ByteSource and pushes everything it decodes into a DataSink, with
// bounded buffers whatever the input claims.
#pragma once

#include <cstdint>

#include "engine/io/byte_stream.h"

namespace norvane::engine {

enum class DecodeStatus { Ok, Corrupt, Truncated, ReadError, Stopped };

// The engine error number that reports a decoder failure.
int DecodeErrorCode(DecodeStatus status);

DecodeStatus copyStored(ByteSource& in, DataSink& out);
// Raw deflate (no zlib or gzip wrapper).
DecodeStatus inflateRaw(ByteSource& in, DataSink& out);
DecodeStatus inflateDeflate64(ByteSource& in, DataSink& out);
DecodeStatus decodeBzip2(ByteSource& in, DataSink& out);
// ZIP's LZMA: a 2-byte version, 2-byte property size, the 5 property bytes, then LZMA1 data with
// or without an end marker; unpackedSize bounds the output.
DecodeStatus decodeZipLzma(ByteSource& in, DataSink& out, uint64_t unpackedSize);
DecodeStatus decodeXz(ByteSource& in, DataSink& out);

}  // namespace norvane::engine
