// What the archive-reader fuzz targets share: the input written to a scratch file, then listed
// through TZipTV and tested through TZipCheck (every entry decoded and checked, nothing written)
// as a given archive type, whatever detection says. Entries that declare more than 16 MiB are
// left out of the test: a few bytes of LHA or ARJ can rightly promise gigabytes of zeros, and
// decoding them is no fault (decoders never write past the declared size). Errors are the
// expected outcome.
#pragma once

#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_support {

inline const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_archive_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

inline bool writeScratch(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// atNA: as detected.
inline void listAndTest(norvane::TArcType forced) {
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
    check.OnBegin = [](TArcComponent& s, const std::string&, int, bool& extract) {
        extract = s.CurrentEntry().UnpackedSize <= (uint64_t{16} << 20);
    };
    check.Extract();
}

}  // namespace fuzz_support
