// libFuzzer target for the Vqz archive walk: the input is written to a temporary file, then listed
// and tested. Besides the sanitizers it checks what a listing promises: every entry lies inside
// the file, names fit their field, and totals add up.
#include "norvane/vqz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string archivePath() {
    static std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_vqz_walk_XXXXXX";
        const int fd = mkstemp(p.data());
        if (fd >= 0) close(fd);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = archivePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    ArcFileList list;
    ArcInfo info{};
    VqzInitArcFileList(&list);
    if (VqzListAllFiles(path.c_str(), &list, &info, 0) == 0) {
        int64_t packed = 0;
        int32_t count = 0;
        for (ArcFileItem* i = list.head; i; i = i->next, ++count) {
            if (i->headerOffset < 22 || i->entryLength <= 0 ||
                static_cast<uint64_t>(i->headerOffset) + static_cast<uint64_t>(i->entryLength) > size)
                abort();
            if (strnlen(i->name, sizeof i->name) > 271 || i->nameLength > 271) abort();
            if (i->kind == 'f') packed += i->packedSize;
        }
        if (count != list.count || packed != info.packedTotal) abort();
    }
    VqzDoneArcFileList(&list);
    const int32_t test = VqzTestFiles(path.c_str(), nullptr, 0);
    if (test < 0 || test > 9) abort();
    return 0;
}
