// libFuzzer target for the BlakHole reader: every entry listed and decoded (stored, deflate, both
// LZH methods, the traditional cipher with one password). An odd first byte makes the archive
// start at offset 1, as behind the program of a self-extracting archive.
#include "engine/formats/bh/bh_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t start = size && (data[0] & 1) ? 1 : 0;
    norvane::fuzz::readEveryEntry(data, size, norvane::engine::OpenBhReader, norvane::atBh, start);
    return 0;
}
