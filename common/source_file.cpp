// Positioned reads of a source file, bounded by the size found at opening, with the checks that
// tell a stable file from one that is being written to.
#include "common/source_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace norvane {
namespace {

// Reads up to size bytes at offset, retrying interruptions; -1 on an error.
ssize_t readSome(int fd, void* buffer, size_t size, uint64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

const char* sourceStatusText(SourceStatus status) {
    switch (status) {
    case SourceStatus::Ok: return "read";
    case SourceStatus::Missing: return "no longer exists";
    case SourceStatus::Unreadable: return "cannot be read";
    case SourceStatus::Changed: return "changed while being read";
    case SourceStatus::Cancelled: return "cancelled";
    case SourceStatus::SinkFailed: return "could not be written";
    }
    return "cannot be read";
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

SourceStatus SourceFile::open(const std::string& path, bool followLinks) {
    if (fd_ >= 0) ::close(fd_);
    // O_NONBLOCK: a path that has become a pipe must not hang the writer; it is refused below.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return SourceStatus::Missing;
        if (errno == ELOOP && !followLinks) return SourceStatus::Changed;
        return SourceStatus::Unreadable;
    }
    if (::fstat(fd_, &opened_) != 0 || !S_ISREG(opened_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return SourceStatus::Unreadable;
    }
    return SourceStatus::Ok;
}

SourceStatus SourceFile::readAll(size_t pieceSize, const Sink& sink, const Progress& progress) {
    if (fd_ < 0) return SourceStatus::Unreadable;
    crc_ = Crc32();
    const uint64_t size = this->size();
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(pieceSize, std::max<uint64_t>(size, 1))));
    for (uint64_t done = 0; done < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - done));
        const ssize_t n = readSome(fd_, piece.data(), want, done);
        if (n < 0) return SourceStatus::Unreadable;
        if (n == 0) return SourceStatus::Changed;  // it ends before the size it had
        crc_.update(piece.data(), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
        if (!sink(piece.data(), static_cast<size_t>(n))) return SourceStatus::SinkFailed;
        if (progress && !progress(static_cast<uint64_t>(n))) return SourceStatus::Cancelled;
    }
    uint8_t beyond = 0;
    const ssize_t more = readSome(fd_, &beyond, 1, size);
    if (more < 0) return SourceStatus::Unreadable;
    struct stat now {};
    if (more > 0 || ::fstat(fd_, &now) != 0 || !sameAsOpened(now)) return SourceStatus::Changed;
    return SourceStatus::Ok;
}

bool SourceFile::unchangedAt(const std::string& path) const {
    struct stat now {};
    return fd_ >= 0 && ::stat(path.c_str(), &now) == 0 && now.st_dev == opened_.st_dev &&
           now.st_ino == opened_.st_ino && sameAsOpened(now);
}

bool SourceFile::sameAsOpened(const struct stat& now) const {
    return now.st_size == opened_.st_size && now.st_mtim.tv_sec == opened_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec;
}

}  // namespace norvane
