// Content checks on the first bytes and a few samples; each is cheap next to any coder run.
#include "codecs/deflate/content_kind.h"

#include "codecs/deflate/libdeflate_handle.h"
#include "common/byte_order.h"


#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace norvane::catchall {
namespace {

constexpr size_t kSample = 64 * 1024;

// Deflate at its fastest barely shrinks data that is already compressed or random; checked at the
// start, the middle and the end so that a small header or trailer does not decide.
bool shrinksNowhere(const uint8_t* data, size_t size) {
    const DeflateCompressor c = makeDeflateCompressor(1);
    if (!c || size < 3 * kSample) return false;
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), kSample));
    for (size_t at : {size_t(0), size / 2 - kSample / 2, size - kSample}) {
        const size_t n = libdeflate_deflate_compress(c.get(), data + at, kSample, out.data(), out.size());
        if (n != 0 && n < kSample * 97 / 100) return false;
    }
    return true;
}

}  // namespace

Machine executableMachine(const uint8_t* d, size_t size) {
    if (size >= 20 && std::memcmp(d, "\x7F" "ELF", 4) == 0) {
        const bool bigEndian = d[5] == 2;
        const uint16_t machine = bigEndian ? uint16_t(d[18] << 8 | d[19]) : loadLe16(d + 18);
        if (machine == 3 || machine == 62) return Machine::X86;      // i386, x86-64
        if (machine == 183) return Machine::Arm64;                   // AArch64
        return Machine::None;
    }
    if (size >= 64 && d[0] == 'M' && d[1] == 'Z') {
        const uint32_t pe = loadLe32(d + 0x3C);
        if (pe > size - 6 || std::memcmp(d + pe, "PE\0\0", 4) != 0) return Machine::None;
        const uint16_t machine = loadLe16(d + pe + 4);
        if (machine == 0x14C || machine == 0x8664) return Machine::X86;
        if (machine == 0xAA64) return Machine::Arm64;
    }
    return Machine::None;
}

bool looksLikeText(const uint8_t* data, size_t size) {
    size = std::min(size, kSample);
    if (size == 0) return false;
    size_t control = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0x20 && b != '\n' && b != '\r' && b != '\t' && b != '\f' && b != 0x1B) ++control;
    }
    return control * 200 <= size;  // at most 0.5 %
}

Content classify(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Content::Jpeg;
    switch (executableMachine(data, size)) {
    case Machine::X86: return Content::X86Code;
    case Machine::Arm64: return Content::Arm64Code;
    case Machine::None: break;
    }
    if (looksLikeText(data, size)) return Content::Text;
    if (shrinksNowhere(data, size)) return Content::Incompressible;
    return Content::Other;
}

}  // namespace norvane::catchall
