// libFuzzer target for ZIP's reduce decoder on raw packed bytes (no archive around them); the
// first byte picks the compression factor, the next two bound the unpacked size. Any crash, hang
// or sanitizer report is a bug.
#include "engine/methods/unreduce.h"
#include "zip_method_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int factor = data[0] % 4 + 1;
    norvane::fuzz::DecodeRawStream(data + 1, size - 1, [factor](auto& in, auto& out, uint64_t unpacked) {
        return norvane::engine::unreduce(in, out, unpacked, factor);
    });
    return 0;
}
