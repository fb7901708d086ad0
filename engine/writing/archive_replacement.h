// A changed archive is written as a complete new file and takes the archive's name only when
// everything succeeded: an unnamed file in TempDir (default the archive's folder), flushed to disk,
// then renamed over the archive (common/replacement_file.h). A failed, cancelled or killed change
// leaves the old archive byte for byte as it was and no temporary file behind.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "common/replacement_file.h"
#include "engine/writing/write_failure.h"

namespace norvane::engine {

class ArchiveReplacement {
public:
    // archivePath may name a link to the archive: the file it points to is what gets replaced.
    // tempDir empty means the archive's folder.
    bool begin(const std::string& archivePath, const std::string& tempDir, WriteFailure* failure);

    int fd() const { return file_.fd(); }
    // What messages call the new file: its temporary name while it has one, else the archive.
    const std::string& tempPath() const {
        return file_.temporaryName().empty() ? file_.targetPath() : file_.temporaryName();
    }
    // The path that will be replaced (the archive with links resolved).
    const std::string& targetPath() const { return file_.targetPath(); }

    // Gives the finished file the archive's name with permission bits `mode`. When the temporary
    // folder lies on another file system the data is first copied next to the archive, reporting
    // whole percentages through progress.
    bool commit(mode_t mode, const std::function<void(int percent)>& progress, WriteFailure* failure);
    // Drops the new file (also done on destruction when commit did not happen).
    void abandon() { file_.abandon(); }

private:
    bool copyBesideArchive(mode_t mode, const std::function<void(int)>& progress, WriteFailure* failure);

    ReplacementFile file_;
};

// The folder part of a path ("." for a bare name).
inline std::string folderOf(const std::string& path) { return parentFolder(path); }

}  // namespace norvane::engine
