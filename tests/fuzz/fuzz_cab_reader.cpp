// libFuzzer target for the Cabinet reader (libmspack behind the engine's own file access): every
// file listed and decoded. An odd first byte makes the reader search the file for the cabinet, as
// for a cabinet inside a program.
#include "engine/formats/cab/cab_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t start = size && (data[0] & 1) ? 1 : 0;
    norvane::fuzz::readEveryEntry(data, size, norvane::engine::OpenCabReader, norvane::atCab, start);
    return 0;
}
