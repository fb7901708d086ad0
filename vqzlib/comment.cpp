// VqzAddArchiveComment: sets (non-empty text) or removes (empty text) the archive comment by
// writing the archive again with a new main header flag and comment block. Removing a comment
// that was just set gives back the earlier bytes exactly. Only a real Vqz archive is rewritten:
// a file without a sound main header is left alone, so a wrong path cannot mangle another file.
#include "vqzlib/operations.h"

#include "vqzlib/archive_rewrite.h"
#include "vqzlib/block_reader.h"
#include "vqzlib/container.h"
#include "vqzlib/io.h"

#include <cstring>

namespace norvane::vqz {

int32_t setArchiveComment(const char* archive, const char* comment) {
    if (!archive || !*archive) return -1;
    const size_t length = comment ? std::strlen(comment) : 0;
    if (length > kMaxCommentBytes) return -1;  // refused rather than shortened

    FileHandle in = openForReading(archive);
    uint64_t size = 0;
    if (!in.valid() || !fileSizeOf(in.get(), &size)) return 0;
    BlockReader reader(in.get(), size);
    uint8_t main[kMainHeaderSize];
    if (!reader.read(main, sizeof main) || !hasMagic(main) || !blockCheckMatches(main, sizeof main)) return 0;
    const bool hadComment = mainFlags(main) & kFlagComment;
    if (hadComment) {
        uint8_t block[kCommentBlockSize];
        if (!reader.read(block, sizeof block) || !reader.skip(commentTextLength(block))) return 0;
    }
    const uint64_t rest = reader.position();  // after the old comment, or after the main header
    if (length == 0 && !hadComment) return 0;  // nothing to remove: the archive stays as it is

    ArchiveRewrite out(archive);
    const auto header = withCommentFlag(main, length > 0);
    bool ok = out.ok() && out.write(header.data(), header.size());
    if (ok && length > 0) {
        const auto block = makeCommentBlock(static_cast<uint16_t>(length));
        ok = out.write(block.data(), block.size()) && out.write(comment, length);
    }
    if (ok && out.copyFrom(in.get(), rest, size - rest)) out.commit();
    return 0;  // a failed rewrite leaves the archive as it was and still reports 0
}

}  // namespace norvane::vqz
