// Fuzzes the type detection: each input becomes a file, examined in the program's and in the
// probe library's mode. Any crash, hang or sanitizer report is a fault; the answers must also
// stay within what the procedure can report.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/temp_file.h"
#include "engine/detect/detect.h"

namespace {

const std::string& inputPath() {
    static const std::string path = [] {
        int fd = -1;
        std::string p = norvane::createTempFile(norvane::systemTempFolder(), "fuzzdetect", &fd);
        if (fd >= 0) ::close(fd);
        if (p.empty()) std::abort();
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    for (auto mode : {norvane::DetectMode::Engine, norvane::DetectMode::Probe}) {
        norvane::Detection d = norvane::DetectArchiveType(path, mode);
        if (d.type >= norvane::at7z) std::abort();
        if (mode == norvane::DetectMode::Probe && (d.type == norvane::atCabExe || d.type == norvane::atZipDS))
            std::abort();
        if (d.startOffset < -1) std::abort();
    }
    return 0;
}
