// libFuzzer target for the LHA reader (header levels 0-3, every method of engine/lzh): every input is listed and tested as
// that type, and once more as detected. Any crash, hang or sanitizer report is a bug.
#include "archive_fuzz_support.h"

using fuzz_support::listAndTest;
using fuzz_support::writeScratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeScratch(data, size)) return 0;
    listAndTest(norvane::atLha);
    listAndTest(norvane::atNA);
    return 0;
}
