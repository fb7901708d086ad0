// libFuzzer target for the ARC decoders fed raw packed bytes: the first byte picks packed,
// squeezed, crunched or squashed data, the next two bound the output. Any crash, hang, sanitizer
// report or output beyond the bound is a bug.
#include "engine/formats/arc/crunch.h"
#include "engine/formats/arc/rle90.h"
#include "engine/formats/arc/squeeze.h"
#include "engine/formats/rar/unpacker.h"

namespace {

using namespace norvane::engine;

class CountingSink : public DataSink {
public:
    bool write(const uint8_t*, size_t size) override {
        written += size;
        return true;
    }
    uint64_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned method = data[0] & 3;
    const uint64_t limit = (uint64_t{data[1]} | (uint64_t{data[2]} << 8)) * 16;
    rar::MemoryInput in(data + 3, size - 3);
    CountingSink counted;
    LimitSink bounded(counted, limit);
    arc::Rle90Sink unpacked(bounded);
    switch (method) {
        case 0: copyStored(in, unpacked); break;
        case 1: arc::Unsqueeze(in, unpacked); break;
        case 2: arc::Uncrunch(in, unpacked, arc::kCrunched); break;
        default: arc::Uncrunch(in, bounded, arc::kSquashed); break;
    }
    unpacked.finish();
    if (counted.written > limit) __builtin_trap();
    return 0;
}
