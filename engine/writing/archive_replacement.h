// A changed archive is written as a complete new file beside the old one and takes its name only
// when everything succeeded: a temporary file in TempDir (default the archive's folder), flushed
// to disk, then renamed over the archive. A failed or cancelled change leaves the old archive
// byte for byte as it was, and the temporary file is removed.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "engine/writing/write_failure.h"

namespace norvane::engine {

class ArchiveReplacement {
public:
    ArchiveReplacement() = default;
    ~ArchiveReplacement();  // abandons an uncommitted temporary file
    ArchiveReplacement(const ArchiveReplacement&) = delete;
    ArchiveReplacement& operator=(const ArchiveReplacement&) = delete;

    // archivePath may name a link to the archive: the file it points to is what gets replaced.
    // tempDir empty means the archive's folder.
    bool begin(const std::string& archivePath, const std::string& tempDir, WriteFailure* failure);

    int fd() const { return fd_; }
    const std::string& tempPath() const { return tempPath_; }
    // The path that will be replaced (the archive with links resolved).
    const std::string& targetPath() const { return targetPath_; }

    // Gives the finished temporary file the archive's name with permission bits `mode`. When the
    // temporary folder lies on another file system the data is first copied next to the archive,
    // reporting whole percentages through progress.
    bool commit(mode_t mode, const std::function<void(int percent)>& progress,
                WriteFailure* failure);
    // Removes the temporary file (also done by the destructor when commit did not happen).
    void abandon();

private:
    bool copyAcrossFileSystems(const std::function<void(int)>& progress, WriteFailure* failure);

    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// Permission bits a newly created file gets under the process umask.
mode_t defaultFileMode();
// fsync of a folder, so a rename inside it survives a crash.
void syncFolder(const std::string& folder);

}  // namespace norvane::engine
