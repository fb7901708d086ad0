// Positional reads with pread, retried on interruption, across the parts of a volume set.
#include "engine/io/file_source.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::engine {

FileSource::~FileSource() { close(); }

void FileSource::close() {
    for (const Part& p : parts_) ::close(p.fd);
    parts_.clear();
    size_ = 0;
}

bool FileSource::open(const std::string& path) { return openParts({path}); }

bool FileSource::openDescriptor(int fd) {
    close();
    struct ::stat st {};
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || ::fstat(own, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (own >= 0) ::close(own);
        return false;
    }
    parts_.push_back({own, 0, st.st_size});
    size_ = st.st_size;
    return true;
}

bool FileSource::openParts(const std::vector<std::string>& paths) {
    close();
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct ::stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            close();
            return false;
        }
        parts_.push_back({fd, size_, st.st_size});
        size_ += st.st_size;
    }
    return !parts_.empty();
}

int64_t FileSource::readAt(int64_t offset, void* buf, size_t n) const {
    if (parts_.empty() || offset < 0) return -1;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buf);
    // The part holding offset: the last one starting at or before it.
    auto part = std::upper_bound(parts_.begin(), parts_.end(), offset,
                                 [](int64_t off, const Part& p) { return off < p.start; });
    if (part == parts_.begin()) return -1;
    --part;
    while (done < n && part != parts_.end()) {
        const int64_t at = offset + static_cast<int64_t>(done) - part->start;
        if (at >= part->size) {
            ++part;
            continue;
        }
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - done), part->size - at));
        const ssize_t got = ::pread(part->fd, out + done, want, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

}  // namespace norvane::engine
