// Positional reads with pread, so no shared file position and no seeking state to get wrong.
#include "engine/detect/file_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::detect {

FileReader::FileReader(const std::string& path) {
    // O_NONBLOCK keeps open() from waiting on a pipe; it is dropped once the file is known to be
    // regular.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

void FileReader::readAt(int64_t offset, size_t n, std::vector<uint8_t>& out) {
    out.clear();
    if (fd_ < 0 || offset < 0 || offset >= size_ || n == 0) return;
    if (static_cast<uint64_t>(size_ - offset) < n) n = static_cast<size_t>(size_ - offset);
    out.resize(n);
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd_, out.data() + done, n - done, offset + static_cast<int64_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            out.clear();
            throw DetectReadError{};
        }
        if (got == 0) break;  // the file shrank while we looked at it
        done += static_cast<size_t>(got);
    }
    out.resize(done);
}

std::vector<uint8_t> FileReader::readAt(int64_t offset, size_t n) {
    std::vector<uint8_t> out;
    readAt(offset, n, out);
    return out;
}

}  // namespace norvane::detect
