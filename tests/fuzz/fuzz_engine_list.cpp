// libFuzzer target for the engine's readers: the input is written to a file, listed through
// TZipTV as detected, then listed and tested (every entry decoded and checked, nothing written)
// as each format the first byte picks, so every reader sees every input whatever detection says.
// Any crash, hang or sanitizer report is a bug; errors are the expected outcome.
#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_engine_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

constexpr norvane::TArcType kForced[] = {norvane::atZip, norvane::atGZip, norvane::atTar, norvane::atLha,
                                         norvane::atCab, norvane::atRar,  norvane::atUUE, norvane::at7z};

void listAndTest(norvane::TArcType forced) {
    using namespace norvane;
    TZipTV tv;
    tv.SetArchiveFile(scratchPath());
    if (forced != atNA) tv.SetArcType(forced);
    tv.OnRead = [](TArcComponent& s, int, int) { (void)s.AttributeString(); };
    tv.Activate();
    TZipCheck check;
    check.SetArchiveFile(scratchPath());
    if (forced != atNA) check.SetArcType(forced);
    check.Passwords = {"a"};
    check.Extract();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    listAndTest(norvane::atNA);
    if (size) listAndTest(kForced[data[0] % (sizeof kForced / sizeof kForced[0])]);
    return 0;
}
