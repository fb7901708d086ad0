// What the per-reader libFuzzer targets share: the input written to a scratch file, then every
// entry listed and decoded into a sink that fails the run (a trap) if an entry yields more than
// its recorded size. Errors are the expected outcome; crashes, hangs and sanitizer reports are bugs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/formats/reader.h"

namespace norvane::fuzz {

using OpenReader = std::unique_ptr<engine::ArchiveReader> (*)(const engine::ReaderSource&, engine::ReadError*);

class CountingSink : public engine::DataSink {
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

// Offers one password ("a") per entry.
class OnePassword : public engine::PasswordSource {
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

inline const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_reader_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

// Writes the input to the scratch file and reads it through open as type, the archive starting
// at startOffset.
inline void readEveryEntry(const uint8_t* data, size_t size, OpenReader open, TArcType type, int64_t startOffset) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    engine::ReaderSource src;
    src.path = scratchPath();
    src.type = type;
    src.startOffset = startOffset;
    engine::ReadError err;
    auto reader = open(src, &err);
    if (!reader) return;
    TArcEntry entry;
    for (int n = 0; n < 10000 && reader->next(&entry, &err); ++n) {
        CountingSink sink;
        OnePassword password;
        reader->readData(sink, &password, &err);
        if (sink.written > entry.UnpackedSize) __builtin_trap();  // never more than the header says
    }
}

}  // namespace norvane::fuzz
