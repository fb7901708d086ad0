// The engine's side of replacing an archive: failures as engine error numbers, and the copy
// beside the archive when TempDir lies on another file system.
#include "engine/writing/archive_replacement.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "engine/writing/output_file.h"

namespace norvane::engine {
namespace {

constexpr const char* kTempPrefix = "nvw";

}  // namespace

bool ArchiveReplacement::begin(const std::string& archivePath, const std::string& tempDir,
                               WriteFailure* failure) {
    if (file_.open(archivePath, tempDir, kTempPrefix)) return true;
    failure->set(errCreatingFile, tempDir.empty() ? folderOf(archivePath) : tempDir, "temporary file");
    return false;
}

bool ArchiveReplacement::copyBesideArchive(mode_t mode, const std::function<void(int)>& progress,
                                           WriteFailure* failure) {
    ReplacementFile near;
    if (!near.open(file_.targetPath(), {}, kTempPrefix)) {
        failure->set(errCreatingFile, folderOf(file_.targetPath()), "temporary file");
        return false;
    }
    struct stat st {};
    ::fstat(file_.fd(), &st);
    const uint64_t total = static_cast<uint64_t>(st.st_size);
    OutputFile out(near.fd(), file_.targetPath());
    constexpr uint64_t kStep = 64u << 20;
    bool ok = true;
    for (uint64_t done = 0; ok && done < total; done += kStep) {
        ok = out.copyFrom(file_.fd(), done, std::min(kStep, total - done));
        if (progress) progress(static_cast<int>(std::min(total, done + kStep) * 100 / total));
    }
    if (!ok || !out.flush()) {
        failure->set(out.failed() ? out.failure().code : errWritingFile, file_.targetPath());
        return false;
    }
    if (!near.commit(mode)) {
        failure->set(writeErrorCode(errno), file_.targetPath());
        return false;
    }
    file_.abandon();
    return true;
}

bool ArchiveReplacement::commit(mode_t mode, const std::function<void(int)>& progress,
                                WriteFailure* failure) {
    if (file_.fd() < 0) return false;
    if (file_.commit(mode)) {
        if (progress) progress(100);
        return true;
    }
    if (errno == EXDEV) return copyBesideArchive(mode, progress, failure);
    failure->set(errno == ENOSPC || errno == EDQUOT || errno == EIO ? writeErrorCode(errno) : errCreatingFile,
                 file_.targetPath());
    return false;
}

}  // namespace norvane::engine
