// See source_reader.h.
#include "codecs/support/source_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::codec {

SourceReader::SourceReader(const char* path) {
    if (!path) return;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG check below then
    // refuses it.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = uint64_t(st.st_size);
        ok_ = true;
    }
}

SourceReader::~SourceReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool SourceReader::read(uint8_t* buffer, size_t n) {
    // A read may return fewer bytes than asked, so it repeats until all n arrive.
    while (n > 0) {
        const ssize_t got = ::read(fd_, buffer, n);
        // Zero means the file ended early.
        if (got <= 0) return false;
        buffer += got;
        n -= size_t(got);
    }
    return true;
}

}  // namespace norvane::codec
