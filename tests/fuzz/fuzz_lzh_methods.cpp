// libFuzzer target for the LZH-family decoders fed raw packed bytes: the first byte picks the
// method (the LHA methods, ARJ's method 4, ZOO's LZW), the next two bound the unpacked size (at
// most 1 MiB). A decoder may fail, but never write past the size it was given, and never claim
// success with less. Any crash, hang or sanitizer report is a bug.
#include "engine/formats/arj/arj_fast.h"
#include "engine/formats/zoo/zoo_lzw.h"
#include "engine/lzh/lzh_decoder.h"

#include <memory>

namespace {

using namespace norvane::engine;

constexpr const char* kLhaTags[] = {"-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-",
                                    "-lh7-", "-lhx-", "-lzs-", "-lz5-", "-lh0-"};
constexpr size_t kMethods = sizeof kLhaTags / sizeof kLhaTags[0] + 2;

// One decoder per method for the whole run, as a reader keeps one per archive.
lzh::Decoder* decoder(size_t index) {
    static std::unique_ptr<lzh::Decoder> decoders[kMethods];
    std::unique_ptr<lzh::Decoder>& d = decoders[index];
    if (!d) {
        if (index < kMethods - 2) d = lzh::MakeLhaDecoder(kLhaTags[index]);
        else if (index == kMethods - 2) d = std::make_unique<arj::FastDecoder>();
        else d = std::make_unique<zoo::LzwDecoder>();
    }
    return d.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    lzh::Decoder* d = decoder(data[0] % kMethods);
    const uint64_t unpacked = (uint64_t{data[1]} | (uint64_t{data[2]} << 8)) * 16;
    MemorySource in(data + 3, size - 3);
    CountingSink sink;
    const DecodeStatus s = d->decode(in, unpacked, sink);
    if (sink.count > unpacked) __builtin_trap();
    if (s == DecodeStatus::Ok && sink.count != unpacked) __builtin_trap();
    return 0;
}
