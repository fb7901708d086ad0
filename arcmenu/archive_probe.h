// The ".exe" test of the menu: asks libArcProbe.so whether a program file is a self-extracting
// archive. The library is loaded on first need and kept. A file manager must never freeze on
// its menu, so the question runs on a worker thread with a deadline: only regular files are
// looked at (a pipe or a device named x.exe is never opened), the library reads small bounded
// parts of the file, and a file that does not answer in time counts as no archive.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace arcmenu {

using IsArcFunction = int32_t (*)(const char* path);

class ArchiveProbe {
public:
    // `isArc` null: libArcProbe.so beside this module (or found by the library search) on first
    // need. Tests pass their own function.
    explicit ArchiveProbe(IsArcFunction isArc = nullptr,
                          std::chrono::milliseconds deadline = std::chrono::milliseconds(1500));

    // 1 when the file is an archive; -1 for anything else, a late answer included.
    int operator()(const std::string& path);

private:
    IsArcFunction Function();

    IsArcFunction isArc_;
    bool loaded_ = false;
    std::chrono::milliseconds deadline_;
};

// The probe the modules share (one library handle, one deadline).
ArchiveProbe& SharedArchiveProbe();

}  // namespace arcmenu
