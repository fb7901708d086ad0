// libFuzzer target for the Cabinet reader (libmspack behind the engine's own file access): the
// input is a cabinet, opened directly when the first byte is even and searched for inside the
// file (as for a cabinet in a program) when it is odd. Every file is listed and decoded into a
// sink that checks that no file yields more than its recorded size.
#include "engine/formats/bh/cab_reader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace norvane;
using namespace norvane::engine;

const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_cab_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

class CountingSink : public DataSink {
public:
    bool write(const uint8_t*, size_t size) override {
        written += size;
        return true;
    }
    bool restart() override {
        written = 0;
        return true;
    }
    uint64_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    ReaderSource src;
    src.path = scratchPath();
    src.type = atCab;
    src.startOffset = size && (data[0] & 1) ? 1 : 0;
    ReadError err;
    auto reader = OpenCabReader(src, &err);
    if (!reader) return 0;
    TArcEntry entry;
    for (int n = 0; n < 10000 && reader->next(&entry, &err); ++n) {
        CountingSink sink;
        const DataResult r = reader->readData(sink, nullptr, &err);
        if (sink.written > entry.UnpackedSize) __builtin_trap();  // never more than the header says
        (void)r;
    }
    return 0;
}
