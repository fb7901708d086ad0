// Temporary file, fsync, rename over the archive, fsync of the folder. The new archive gets the old
// one's permission bits (a new archive those of a newly created file).
#include "vqzlib/archive_rewrite.h"

#include "common/temp_file.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvane::vqz {
namespace {

constexpr size_t kCopyPiece = 524288;
int64_t g_sizeLimit = kMaxArchiveBytes;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

mode_t modeForNewArchive(const std::string& archivePath) {
    struct ::stat st {};
    if (::stat(archivePath.c_str(), &st) == 0) return st.st_mode & 07777;
    return 0666 & ~currentUmask();
}

}  // namespace

void ArchiveRewrite::setSizeLimitForTesting(int64_t limit) { g_sizeLimit = limit > 0 ? limit : kMaxArchiveBytes; }

ArchiveRewrite::ArchiveRewrite(const std::string& archivePath) : archivePath_(archivePath) {
    int fd = -1;
    tempPath_ = createTempFile(folderOf(archivePath), "VQZ", &fd);
    if (!tempPath_.empty()) file_.reset(fd);
}

ArchiveRewrite::~ArchiveRewrite() {
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool ArchiveRewrite::write(const void* data, size_t n) {
    if (!file_.valid()) return false;
    if (static_cast<int64_t>(n) > g_sizeLimit - static_cast<int64_t>(size_)) return false;
    if (!writeAll(file_.get(), data, n)) return false;
    size_ += n;
    return true;
}

bool ArchiveRewrite::patch(uint64_t offset, const void* data, size_t n) {
    return file_.valid() && offset + n <= size_ &&
           ::pwrite(file_.get(), data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

bool ArchiveRewrite::copyFrom(int sourceFd, uint64_t offset, uint64_t length,
                              const std::function<void(uint64_t)>& afterPiece) {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, length)));
    for (uint64_t copied = 0; copied < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, length - copied));
        if (!readAt(sourceFd, offset + copied, piece.data(), n) || !write(piece.data(), n)) return false;
        copied += n;
        if (afterPiece) afterPiece(copied);
    }
    return true;
}

bool ArchiveRewrite::commit() {
    if (!file_.valid()) return false;
    const bool flushed = ::fchmod(file_.get(), modeForNewArchive(archivePath_)) == 0 && ::fsync(file_.get()) == 0;
    file_.reset();
    if (!flushed || ::rename(tempPath_.c_str(), archivePath_.c_str()) != 0) return false;
    tempPath_.clear();
    FileHandle folder(::open(folderOf(archivePath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());  // makes the rename itself durable
    return true;
}

}  // namespace norvane::vqz
