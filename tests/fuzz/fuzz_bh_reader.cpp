// libFuzzer target for the BlakHole reader: the input is an archive (an executable stub in front
// when the first byte is odd, the archive then starting at offset 1). Every entry is listed and
// decoded (stored, deflate, both LZH methods, the traditional cipher with one password) into a
// sink that checks nothing beyond staying within the entry's recorded size.
#include "engine/formats/bh/bh_reader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace norvane;
using namespace norvane::engine;

const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_bh_XXXXXX";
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

class OnePassword : public PasswordSource {
public:
    bool next(const std::string&, std::string* password) override {
        if (given_) return false;
        given_ = true;
        *password = "a";
        return true;
    }
    void rejected(const std::string&) override {}
    void accepted(const std::string&) override {}

private:
    bool given_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    ReaderSource src;
    src.path = scratchPath();
    src.type = atBh;
    src.startOffset = size && (data[0] & 1) ? 1 : 0;
    ReadError err;
    auto reader = OpenBhReader(src, &err);
    if (!reader) return 0;
    TArcEntry entry;
    for (int n = 0; n < 10000 && reader->next(&entry, &err); ++n) {
        CountingSink sink;
        OnePassword password;
        const DataResult r = reader->readData(sink, &password, &err);
        if (sink.written > entry.UnpackedSize) __builtin_trap();  // never more than the header says
        (void)r;
    }
    return 0;
}
