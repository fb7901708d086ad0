// libFuzzer target for the ARJ reader (volumes of one file, methods 0-4, garbled entries tried with a password): every input is listed and tested as
// that type, and once more as detected. Any crash, hang or sanitizer report is a bug.
#include "archive_fuzz_support.h"

using fuzz_support::listAndTest;
using fuzz_support::writeScratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeScratch(data, size)) return 0;
    listAndTest(norvane::atArj);
    listAndTest(norvane::atNA);
    return 0;
}
