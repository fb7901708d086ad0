// Appends, patches and raw copies into the new archive, which takes the old one's permission bits
// (a new archive those of a newly created file) when it is committed.
#include "vqzlib/archive_rewrite.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace norvane::vqz {
namespace {

// Number of bytes copyFrom reads and appends per round, so copying an entry of any length holds at
// most this many bytes in memory.
constexpr size_t kCopyPiece = 524288;
// Shared by every ArchiveRewrite in the process. write checks each append against it.
int64_t g_sizeLimit = kMaxArchiveBytes;

}  // namespace

// A limit of zero or less restores kMaxArchiveBytes, for example setSizeLimitForTesting(0).
void ArchiveRewrite::setSizeLimitForTesting(int64_t limit) { g_sizeLimit = limit > 0 ? limit : kMaxArchiveBytes; }

ArchiveRewrite::ArchiveRewrite(const std::string& archivePath) { file_.open(archivePath, {}, "VQZ"); }

bool ArchiveRewrite::write(const void* data, size_t n) {
    if (!ok()) return false;
    // Compares n with the room left instead of adding it to size_, so a huge n cannot overflow the
    // sum. With a limit of 100 and size_ 90, n = 10 passes and n = 11 is refused.
    if (static_cast<int64_t>(n) > g_sizeLimit - static_cast<int64_t>(size_)) return false;
    if (!writeAll(file_.fd(), data, n)) return false;
    // size_ grows only after the whole piece is written, so patch and truncate are bounded by
    // bytes that are really in the file.
    size_ += n;
    return true;
}

bool ArchiveRewrite::patch(uint64_t offset, const void* data, size_t n) {
    // pwrite leaves the descriptor's position where write left it. The check keeps the patch
    // inside bytes already written.
    return ok() && offset + n <= size_ &&
           ::pwrite(file_.fd(), data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

bool ArchiveRewrite::truncate(uint64_t offset) {
    if (!ok() || offset > size_) return false;
    // The position is moved back to offset so that it matches the new size_.
    if (::ftruncate(file_.fd(), static_cast<off_t>(offset)) != 0 ||
        ::lseek(file_.fd(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        return false;
    size_ = offset;
    return true;
}

bool ArchiveRewrite::copyFrom(int sourceFd, uint64_t offset, uint64_t length,
                              const std::function<void(uint64_t)>& afterPiece) {
    // The buffer is min(kCopyPiece, length). A length of 0 gives an empty buffer, skips the loop
    // and returns true.
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, length)));
    for (uint64_t copied = 0; copied < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, length - copied));
        // Each piece goes through write, so copied bytes also count against the size limit. A
        // failure stops the copy, and pieces already appended stay in the new file.
        if (!readAt(sourceFd, offset + copied, piece.data(), n) || !write(piece.data(), n)) return false;
        copied += n;
        // Receives a running total. For example, length 1200000 gives 524288, then 1048576, then
        // 1200000.
        if (afterPiece) afterPiece(copied);
    }
    return true;
}

bool ArchiveRewrite::commit() {
    return ok() && file_.commit(permissionsForReplacing(file_.targetPath()));
}

}  // namespace norvane::vqz
