// dlopen(RTLD_NOLOAD) + dlsym per codec library.
#include "vqzlib/codec_binding.h"

#include <dlfcn.h>

namespace norvane::vqz {
namespace {

const char* const kLibraryOf[7] = {
    nullptr,             "libLzmaCodec.so", "libCompressText.so", "libImageLib.so",
    "libCompressWav.so", "libDeflate.so",   "libCompressBwt.so",
};

CodecTable bindCodecs() {
    CodecTable table;
    for (int method = 1; method <= 6; ++method) {
        void* handle = dlopen(kLibraryOf[method], RTLD_NOLOAD | RTLD_LAZY | RTLD_LOCAL);
        if (!handle) continue;
        table.byMethod[method].compress = reinterpret_cast<CompressFileFn>(dlsym(handle, "CompressFile"));
        table.byMethod[method].decompress = reinterpret_cast<DeCompressFileFn>(dlsym(handle, "DeCompressFile"));
        if (method == kMethodImage) table.probeTiff = reinterpret_cast<ProbeTiffFn>(dlsym(handle, "ProbeTiff"));
        // The library stays loaded as long as we are (it is DT_NEEDED); the extra reference that
        // RTLD_NOLOAD took is dropped again.
        dlclose(handle);
    }
    return table;
}

const CodecTable* g_override = nullptr;

}  // namespace

const CodecTable& codecTable() {
    if (g_override) return *g_override;
    static const CodecTable bound = bindCodecs();
    return bound;
}

const CodecEntryPoints& decoderFor(uint8_t method) {
    const CodecTable& t = codecTable();
    return (method >= 1 && method <= 6) ? t.byMethod[method] : t.byMethod[kMethodDeflate];
}

void overrideCodecTableForTesting(const CodecTable* table) { g_override = table; }

}  // namespace norvane::vqz
