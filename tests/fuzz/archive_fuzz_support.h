// What the archive-reader fuzz targets share: the input written to a scratch file, then listed
// through TZipTV and tested through TZipCheck (every entry decoded and checked, nothing written)
// as a given archive type, whatever detection says. Errors are the expected outcome.
#pragma once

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
        char name[] = "/tmp/fuzz_archive_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

bool writeScratch(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// atNA: as detected.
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
