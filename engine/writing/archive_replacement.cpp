// Temporary file, fsync and atomic rename for every archive change.
#include "engine/writing/archive_replacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/temp_file.h"
#include "engine/writing/output_file.h"

namespace norvane::engine {
namespace {

constexpr const char* kTempPrefix = "nvw";

std::string resolvedTarget(const std::string& path) {
    char buf[PATH_MAX];
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), buf))
        return buf;
    return path;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void syncFolder(const std::string& folder) {
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

ArchiveReplacement::~ArchiveReplacement() { abandon(); }

bool ArchiveReplacement::begin(const std::string& archivePath, const std::string& tempDir,
                               WriteFailure* failure) {
    targetPath_ = resolvedTarget(archivePath);
    const std::string folder = tempDir.empty() ? folderOf(targetPath_) : tempDir;
    tempPath_ = createTempFile(folder, kTempPrefix, &fd_);
    if (tempPath_.empty()) {
        failure->set(errCreatingFile, folder, "temporary file");
        return false;
    }
    return true;
}

void ArchiveReplacement::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool ArchiveReplacement::copyAcrossFileSystems(const std::function<void(int)>& progress,
                                               WriteFailure* failure) {
    int nearFd = -1;
    const std::string nearPath = createTempFile(folderOf(targetPath_), kTempPrefix, &nearFd);
    if (nearPath.empty()) {
        failure->set(errCreatingFile, folderOf(targetPath_), "temporary file");
        return false;
    }
    struct stat st {};
    ::fstat(fd_, &st);
    const uint64_t total = static_cast<uint64_t>(st.st_size);
    OutputFile out(nearFd, targetPath_);
    constexpr uint64_t kStep = 64u << 20;
    bool ok = true;
    for (uint64_t done = 0; ok && done < total; done += kStep) {
        ok = out.copyFrom(fd_, done, std::min(kStep, total - done));
        if (progress) progress(static_cast<int>(std::min(total, done + kStep) * 100 / total));
    }
    ok = ok && out.flush() && ::fsync(nearFd) == 0;
    if (!ok) {
        failure->set(out.failed() ? out.failure().code : errWritingFile, targetPath_);
        ::close(nearFd);
        ::unlink(nearPath.c_str());
        return false;
    }
    ::close(fd_);
    ::unlink(tempPath_.c_str());
    fd_ = nearFd;
    tempPath_ = nearPath;
    return true;
}

bool ArchiveReplacement::commit(mode_t mode, const std::function<void(int)>& progress,
                                WriteFailure* failure) {
    if (fd_ < 0) return false;
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
        failure->set(writeErrorCode(errno), targetPath_);
        return false;
    }
    if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
        if (errno != EXDEV) {
            failure->set(errCreatingFile, targetPath_);
            return false;
        }
        if (!copyAcrossFileSystems(progress, failure)) return false;
        if (::fchmod(fd_, mode) != 0 || ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
            failure->set(errCreatingFile, targetPath_);
            return false;
        }
    } else if (progress) {
        progress(100);
    }
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
    syncFolder(folderOf(targetPath_));
    return true;
}

}  // namespace norvane::engine
