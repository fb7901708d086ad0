// The entry points of the six codec libraries. Every codec exports the same two names, so a plain
// call would reach whichever library the loader met first; each library's own symbols are looked
// up on its own handle instead. The libraries are DT_NEEDED by libVqzLib.so (it does not load
// without them), so the handles come from dlopen with RTLD_NOLOAD and nothing is loaded here.
#pragma once

#include "norvane/codec.h"

#include <cstdint>

namespace norvane::vqz {

enum Method : uint8_t {
    kMethodStore = 0,
    kMethodLzma = 1,
    kMethodText = 2,
    kMethodImage = 3,
    kMethodWave = 4,
    kMethodDeflate = 5,
    kMethodBlockSorting = 6,
};

struct CodecEntryPoints {
    CompressFileFn compress = nullptr;  // null: the library is not loaded (the attempt fails)
    DeCompressFileFn decompress = nullptr;
};

struct CodecTable {
    CodecEntryPoints byMethod[7];  // index = method; 0 (the store copier) has no library
    ProbeTiffFn probeTiff = nullptr;
};

// The bound codecs (resolved once), or the table a test installed.
const CodecTable& codecTable();
// The library that decodes a stored method: 0 and values above 6 are decoded as deflate.
const CodecEntryPoints& decoderFor(uint8_t method);

// For tests of the library's internals: replaces the codecs (null restores the bound ones).
void overrideCodecTableForTesting(const CodecTable* table);

}  // namespace norvane::vqz
