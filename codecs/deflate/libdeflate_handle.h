// libdeflate's compressor and decompressor as owned handles.
#pragma once

#include <libdeflate.h>

#include <memory>

namespace norvane::catchall {

struct LibdeflateFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

using DeflateCompressor = std::unique_ptr<libdeflate_compressor, LibdeflateFree>;
using DeflateDecompressor = std::unique_ptr<libdeflate_decompressor, LibdeflateFree>;

// Null when libdeflate cannot allocate one.
inline DeflateCompressor makeDeflateCompressor(int level) { return DeflateCompressor(libdeflate_alloc_compressor(level)); }

}  // namespace norvane::catchall
