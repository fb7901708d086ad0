// libFuzzer target for ZIP repair: the input is scanned as a damaged ZIP and rebuilt; when
// anything was kept, the rebuilt archive is listed and tested again, so the records the repair
// writes are checked by the reader. Any crash, hang, sanitizer report or large allocation is a bug.
#include "engine/components/unbase.h"
#include "engine/components/zipfix.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string scratch(const char* pattern) {
    std::string name = pattern;
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norvane;
    static const std::string in = scratch("/tmp/fuzz_repair_in_XXXXXX");
    static const std::string out = scratch("/tmp/fuzz_repair_out_XXXXXX");
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TZipFix fix;
    int kept = 0;
    fix.OnFileFound = [&](TArcComponent&, const std::string&, bool ok) { kept += ok; };
    if (fix.RepairFile(in, out) && kept > 0) {
        TZipCheck check;
        check.SetArchiveFile(out);
        check.FileSpec = {"*.*"};
        check.Extract();
    }
    return 0;
}
