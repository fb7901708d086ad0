// Read-ahead buffer over pread: block headers are small and many, so one system call serves many.
#include "vqzlib/block_reader.h"

#include "vqzlib/io.h"

#include <algorithm>
#include <cstring>

namespace norvane::vqz {
namespace {
// Buffer size, and also the size from which read bypasses the buffer.
constexpr size_t kReadAhead = 64 * 1024;
}

BlockReader::BlockReader(int fd, uint64_t fileSize) : fd_(fd), fileSize_(fileSize), buffer_(kReadAhead) {}

bool BlockReader::fill(uint64_t at) {
    // Reads min(kReadAhead, bytes left). For example, 10 bytes before the end fill a 10-byte
    // buffer.
    if (at >= fileSize_) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadAhead, fileSize_ - at));
    if (!readAt(fd_, at, buffer_.data(), n)) return false;
    bufferStart_ = at;
    bufferLength_ = n;
    return true;
}

bool BlockReader::read(void* out, size_t n) {
    // n > fileSize_ is tested first so fileSize_ - n cannot underflow. Running past the end fails
    // before any byte is copied or the position moves.
    if (n > fileSize_ || position_ > fileSize_ - n) return false;
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        const bool inBuffer = position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_;
        if (!inBuffer) {
            // A remainder of at least kReadAhead at an unbuffered position is read straight into
            // dst.
            if (n >= kReadAhead) {  // large pieces go straight through
                if (!readAt(fd_, position_, dst, n)) return false;
                position_ += n;
                return true;
            }
            if (!fill(position_)) return false;
        }
        const size_t at = static_cast<size_t>(position_ - bufferStart_);
        // Copies what the buffer holds. When more is needed, the loop refills from the new
        // position.
        const size_t piece = std::min(n, bufferLength_ - at);
        std::memcpy(dst, buffer_.data() + at, piece);
        dst += piece;
        n -= piece;
        position_ += piece;
    }
    return true;
}

bool BlockReader::peek(size_t offset, uint8_t* out) {
    const uint64_t saved = position_;
    // Uses skip's bounds check, and the position is restored whether or not the read succeeded.
    if (!skip(offset)) return false;
    const bool ok = read(out, 1);
    position_ = saved;
    return ok;
}

bool BlockReader::skip(uint64_t n) {
    if (n > fileSize_ || position_ > fileSize_ - n) return false;
    position_ += n;
    return true;
}

}  // namespace norvane::vqz
