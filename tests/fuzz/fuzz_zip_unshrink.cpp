// libFuzzer target for ZIP's shrink decoder on raw packed bytes (no archive around them); the
// first two bytes bound the unpacked size. Any crash, hang or sanitizer report is a bug.
#include "engine/methods/unshrink.h"
#include "zip_method_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    norvane::fuzz::DecodeRawStream(data, size, [](auto& in, auto& out, uint64_t unpacked) {
        return norvane::engine::unshrink(in, out, unpacked);
    });
    return 0;
}
