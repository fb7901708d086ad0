// libFuzzer target for the ACE decoders fed raw packed bytes: the first byte picks ACE 1.0 LZ77 or
// ACE 2.0 blocked data (with its modes), whether a second, solid entry follows, and whether the
// bytes are a comment instead; the next two bound the output. Any crash, hang, sanitizer report or
// output beyond the bound is a bug.
#include "engine/formats/ace/ace_comment.h"
#include "engine/formats/ace/ace_decoder.h"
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
    const uint8_t flags = data[0];
    const uint64_t unpacked = (uint64_t{data[1]} | (uint64_t{data[2]} << 8)) * 16;
    data += 3;
    size -= 3;
    if (flags & 4) {
        if (ace::DecodeAceComment(data, size).size() > 0x7FFF) __builtin_trap();
        return 0;
    }
    // One decoder for the whole run, as a reader keeps one per archive (its dictionary is 4 MiB).
    static ace::AceDecoder decoder;
    const auto method = (flags & 1) ? ace::AceMethod::Blocked : ace::AceMethod::Lz77;
    const bool twoEntries = flags & 2;
    const size_t first = twoEntries ? size / 2 : size;
    std::string what;
    rar::MemoryInput in1(data, first);
    CountingSink sink1;
    LimitSink bounded1(sink1, unpacked);
    decoder.unpack(in1, method, unpacked, false, bounded1, &what);
    if (sink1.written > unpacked) __builtin_trap();
    if (twoEntries) {
        // Solid even after a damaged first entry: whatever state that left must not crash.
        rar::MemoryInput in2(data + first, size - first);
        CountingSink sink2;
        LimitSink bounded2(sink2, unpacked);
        decoder.unpack(in2, method, unpacked, true, bounded2, &what);
        if (sink2.written > unpacked) __builtin_trap();
    }
    return 0;
}
