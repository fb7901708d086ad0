// libFuzzer target for the ARC and ACE readers on whole archives: the input is written to a file,
// read as ARC when its first byte is 0x1A and as ACE otherwise, and every entry is listed and
// decoded with a password on offer. Any crash, hang or sanitizer report is a bug; errors are the
// expected outcome.
#include "engine/formats/ace/ace_reader.h"
#include "engine/formats/arc/arc_reader.h"

#include "archive_fuzz_support.h"

namespace {

using namespace norvane::engine;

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
    if (!fuzz_support::writeScratch(data, size)) return 0;
    ReaderSource src;
    src.path = fuzz_support::scratchPath();
    ReadError err;
    const bool arc = size && data[0] == 0x1A;
    std::unique_ptr<ArchiveReader> reader = arc ? OpenArcReader(src, &err) : OpenAceReader(src, &err);
    if (!reader) return 0;
    norvane::TArcEntry entry;
    for (int n = 0; n < 10000 && reader->next(&entry, &err); ++n) {
        CountingSink sink;
        OnePassword password;
        reader->readData(sink, &password, &err);
        (void)reader->facts();
    }
    return 0;
}
