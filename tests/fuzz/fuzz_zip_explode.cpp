// libFuzzer target for ZIP's implode decoder on raw packed bytes (no archive around them); the
// first byte picks the window (4 or 8 KiB) and the number of trees (2 or 3), the next two bound
// the unpacked size. Any crash, hang or sanitizer report is a bug.
#include "engine/methods/explode.h"
#include "zip_method_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool bigWindow = data[0] & 1, literalTree = data[0] & 2;
    norvane::fuzz::DecodeRawStream(data + 1, size - 1, [=](auto& in, auto& out, uint64_t unpacked) {
        return norvane::engine::explode(in, out, unpacked, bigWindow, literalTree);
    });
    return 0;
}
