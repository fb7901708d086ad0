// libFuzzer target for the RAR 1.5-4.x decoders fed raw packed bytes, without any archive around
// them. The first byte picks the unpack version and whether a second, solid entry follows that
// continues the first one's window and tables (also after damage); the next two bytes bound the
// unpacked size (at most 1 MiB per entry). Any crash, hang or sanitizer report is a bug.
#include "engine/formats/rar/unpacker.h"

#include <algorithm>
#include <cstring>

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

constexpr uint8_t kVersions[] = {15, 20, 26, 29, 36};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t versionIndex = (data[0] & 7) % sizeof kVersions;
    const bool twoEntries = data[0] & 8;
    const uint64_t unpacked = (uint64_t{data[1]} | (uint64_t{data[2]} << 8)) * 16;
    data += 3;
    size -= 3;
    // One decoder per version for the whole run, as a reader keeps one per archive: a first entry
    // that is not solid starts from a clean state, and reusing the decoders spares the sanitizer
    // re-poisoning a PPMd model of up to 256 MiB on every input.
    static std::unique_ptr<rar::Unpacker> decoders[sizeof kVersions];
    std::unique_ptr<rar::Unpacker>& unpacker = decoders[versionIndex];
    if (!unpacker) unpacker = rar::MakeUnpacker(kVersions[versionIndex]);
    if (!unpacker) return 0;
    const size_t first = twoEntries ? size / 2 : size;
    rar::MemoryInput in1(data, first);
    CountingSink sink1;
    const rar::UnpackStatus s1 = unpacker->unpack(in1, unpacked, false, sink1);
    if (sink1.written > unpacked) __builtin_trap();
    if (s1 == rar::UnpackStatus::Ok && sink1.written != unpacked) __builtin_trap();
    if (twoEntries) {
        rar::MemoryInput in2(data + first, size - first);
        CountingSink sink2;
        // Solid even after a damaged first entry: whatever state that left must not crash.
        const rar::UnpackStatus s2 = unpacker->unpack(in2, unpacked / 2, true, sink2);
        if (sink2.written > unpacked / 2) __builtin_trap();
        if (s2 == rar::UnpackStatus::Ok && sink2.written != unpacked / 2) __builtin_trap();
    }
    return 0;
}
