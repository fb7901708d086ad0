// libFuzzer target for the RAR 1.5-4.x decoders fed raw packed bytes. The first byte picks the
// unpack version, the next three the entry size; the rest is one entry, or two when byte 4 is
// odd (the second solid, so that state carried over from a damaged entry is exercised too).
// Aborts when a decoder passes on more than the entry's size, or less while reporting Ok.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/formats/rar/unpacker.h"

using namespace norvane::engine;
using namespace norvane::engine::rar;

namespace {

class Input : public PackedInput {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t read(uint8_t* out, size_t size) override {
        size_t n = size < size_ - at_ ? size : size_ - at_;
        if (n) std::memcpy(out, data_ + at_, n);
        at_ += n;
        return static_cast<int64_t>(n);
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

class CountingSink : public DataSink {
public:
    bool write(const uint8_t*, size_t size) override {
        written += size;
        return true;
    }
    uint64_t written = 0;
};

void Check(Unpacker& u, const uint8_t* data, size_t size, uint64_t unpacked, bool solid) {
    Input in(data, size);
    CountingSink sink;
    UnpackStatus st = u.unpack(in, unpacked, solid, sink);
    if (sink.written > unpacked || (st == UnpackStatus::Ok && sink.written != unpacked)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static const uint8_t kVersions[] = {15, 20, 26, 29, 36};
    auto u = MakeUnpacker(kVersions[data[0] % sizeof kVersions]);
    if (!u) return 0;
    const uint64_t unpacked = (data[1] | data[2] << 8 | data[3] << 16) & 0x3FFFF;
    const bool twoEntries = data[4] & 1;
    data += 5;
    size -= 5;
    const size_t first = twoEntries ? size / 2 : size;
    Check(*u, data, first, unpacked, false);
    if (twoEntries) Check(*u, data + first, size - first, unpacked, true);
    return 0;
}
