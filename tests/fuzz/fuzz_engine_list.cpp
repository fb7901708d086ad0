// libFuzzer target for the engine's readers: the input is written to a file, listed through
// TZipTV as detected, then listed and tested (every entry decoded and checked, nothing written)
// as each format the first byte picks, so every reader sees every input whatever detection says.
// Any crash, hang or sanitizer report is a bug; errors are the expected outcome.
#include "archive_fuzz_support.h"

using fuzz_support::listAndTest;
using fuzz_support::writeScratch;

namespace {

constexpr norvane::TArcType kForced[] = {norvane::atZip, norvane::atGZip, norvane::atTar, norvane::atLha,
                                         norvane::atArj, norvane::atZoo, norvane::atCab, norvane::atRar,
                                         norvane::atUUE, norvane::at7z};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeScratch(data, size)) return 0;
    listAndTest(norvane::atNA);
    if (size) listAndTest(kForced[data[0] % (sizeof kForced / sizeof kForced[0])]);
    return 0;
}
