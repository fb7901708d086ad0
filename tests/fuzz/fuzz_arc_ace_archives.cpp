// libFuzzer target for the ARC and ACE readers on whole archives: read as ARC when the first byte
// is 0x1A and as ACE otherwise, every entry listed and decoded with a password on offer.
#include "engine/formats/ace/ace_reader.h"
#include "engine/formats/arc/arc_reader.h"
#include "reader_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool arc = size && data[0] == 0x1A;
    norvane::fuzz::readEveryEntry(data, size, arc ? norvane::engine::OpenArcReader : norvane::engine::OpenAceReader,
                                  arc ? norvane::atArc : norvane::atAce, 0);
    return 0;
}
