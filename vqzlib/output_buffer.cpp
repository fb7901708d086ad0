// Growable memory, or an unnamed temporary file read back with pread.
#include "vqzlib/output_buffer.h"

#include "common/temp_file.h"

#include <algorithm>
#include <unistd.h>

namespace norvane::vqz {

// In file mode the temporary file is created only on the first non-empty append. A failed create
// or write leaves size_ unchanged.
bool OutputBuffer::append(const void* data, size_t n) {
    if (n == 0) return true;
    if (!inFile_) {
        const auto* p = static_cast<const uint8_t*>(data);
        memory_.insert(memory_.end(), p, p + n);
        size_ += n;
        return true;
    }
    if (!file_.valid()) {
        const int fd = createUnnamedTempFile(systemTempFolder(), "VQZ");
        if (fd < 0) return false;
        file_.reset(fd);
    }
    if (!writeAll(file_.get(), data, n)) return false;
    size_ += n;
    return true;
}

void OutputBuffer::clear() {
    memory_.clear();
    // Truncating and rewinding lets the next append write from offset 0. If either fails, the
    // handle is closed and dropped, so the next append makes a new file.
    if (file_.valid() && (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0))
        file_.reset();  // start over with a fresh file
    size_ = 0;
}

bool OutputBuffer::forEachPiece(size_t pieceSize, const std::function<bool(const uint8_t*, size_t)>& sink) const {
    if (!inFile_) {
        // Every piece is pieceSize long except the last: 25 bytes in pieces of 10 give 10, 10 and
        // 5.
        for (size_t at = 0; at < memory_.size(); at += pieceSize)
            if (!sink(memory_.data() + at, std::min(pieceSize, memory_.size() - at))) return false;
        return true;
    }
    std::vector<uint8_t> piece(pieceSize);
    for (uint64_t at = 0; at < size_; at += pieceSize) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(pieceSize, size_ - at));
        // readAt uses pread, so reading back leaves the file position where the appends left it.
        // The loop stops at the first failed read or at a false from sink.
        if (!readAt(file_.get(), at, piece.data(), n) || !sink(piece.data(), n)) return false;
    }
    return true;
}

}  // namespace norvane::vqz
