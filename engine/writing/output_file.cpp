// Buffered writing with explicit offsets (pwrite), so patches and raw copies never depend on
// the descriptor's file position.
#include "engine/writing/output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace norvane::engine {
namespace {

constexpr size_t kBufferLimit = 1 << 20;
// Raw copies go in steps of this size, and each step's write-back to disk starts at once, so
// that the flush before the archive is replaced finds little left to write.
constexpr size_t kCopyStep = 32u << 20;

void startWriteBack(int fd, loff_t from, loff_t to) {
    if (to > from) ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
}

bool writeAll(int fd, const char* data, size_t size, uint64_t offset, int* err, bool append = false) {
    while (size > 0) {
        const ssize_t n = append ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        if (n == 0) {
            *err = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

int writeErrorCode(int err) {
    return (err == ENOSPC || err == EDQUOT || err == EFBIG) ? errDiskFull : errWritingFile;
}

OutputFile::OutputFile(int fd, std::string name, Mode mode)
    : fd_(fd), appendOnly_(mode == Mode::AppendOnly), name_(std::move(name)) {
    buffer_.reserve(kBufferLimit);
}

bool OutputFile::fail(int err) {
    failure_.set(writeErrorCode(err), name_);
    return false;
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed()) return false;
    buffer_.append(static_cast<const char*>(data), size);
    position_ += size;
    return buffer_.size() < kBufferLimit || flush();
}

bool OutputFile::flush() {
    if (failed()) return false;
    int err = 0;
    if (!writeAll(fd_, buffer_.data(), buffer_.size(), flushed_, &err, appendOnly_)) return fail(err);
    flushed_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool OutputFile::patch(uint64_t offset, const void* data, size_t size) {
    if (failed()) return false;
    const char* bytes = static_cast<const char*>(data);
    // The part that is still in the buffer is patched there; the rest on disk.
    for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        if (at >= flushed_) {
            buffer_[at - flushed_] = bytes[i];
        } else {
            if (appendOnly_) return fail(ESPIPE);
            int err = 0;
            const size_t onDisk = static_cast<size_t>(std::min<uint64_t>(size - i, flushed_ - at));
            if (!writeAll(fd_, bytes + i, onDisk, at, &err)) return fail(err);
            i += onDisk - 1;
        }
    }
    return true;
}

bool OutputFile::copyFrom(int inFd, uint64_t inOffset, uint64_t size) {
    if (!flush()) return false;
    loff_t in = static_cast<loff_t>(inOffset);
    loff_t out = static_cast<loff_t>(flushed_);
    uint64_t left = size;
    bool kernelCopy = !appendOnly_;
    while (left > 0 && kernelCopy) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyStep));
        const loff_t stepStart = out;
        const ssize_t n = ::copy_file_range(inFd, &in, fd_, &out, chunk, 0);
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            startWriteBack(fd_, stepStart, out);
            continue;
        }
        if (n == 0) {  // the source ends early: the old archive is shorter than its directory says
            failure_.set(errReadingFile, name_);
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF) {
            kernelCopy = false;  // not supported between these files: copy through a buffer
        } else if (errno == EIO) {
            failure_.set(errReadingFile, name_);
            return false;
        } else {
            return fail(errno);
        }
    }
    std::vector<char> buf(left > 0 ? (1 << 20) : 0);
    while (left > 0) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        const ssize_t n = ::pread(inFd, buf.data(), chunk, in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_.set(errReadingFile, name_);
            return false;
        }
        int err = 0;
        if (!writeAll(fd_, buf.data(), static_cast<size_t>(n), static_cast<uint64_t>(out), &err, appendOnly_))
            return fail(err);
        in += n;
        out += n;
        left -= static_cast<uint64_t>(n);
    }
    position_ += size;
    flushed_ += size;
    return true;
}

bool OutputFile::truncate(uint64_t offset) {
    if (failed()) return false;
    if (offset >= flushed_) {
        buffer_.resize(static_cast<size_t>(offset - flushed_));
    } else {
        if (appendOnly_) return fail(ESPIPE);
        buffer_.clear();
        flushed_ = offset;
        if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0) return fail(errno);
    }
    position_ = offset;
    return true;
}

}  // namespace norvane::engine
