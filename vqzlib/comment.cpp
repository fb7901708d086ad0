// VqzAddArchiveComment: sets (non-empty text) or removes (empty text) the archive comment by
// writing the archive again with a new main header flag and comment block. Removing a comment
// that was just set gives back the earlier bytes exactly. Only an archive whose walk succeeds is
// rewritten: a file that is not a Vqz archive, or one whose damage hides entries, is left alone
// and the call says so.
#include "vqzlib/operations.h"

#include "vqzlib/archive_rewrite.h"
#include "vqzlib/archive_walk.h"

#include <cstring>

namespace norvane::vqz {

int32_t setArchiveComment(const char* archive, const char* comment) {
    if (!archive || !*archive) return -1;
    const size_t length = comment ? std::strlen(comment) : 0;
    if (length > kMaxCommentBytes) return -1;  // refused rather than shortened

    ArchiveIndex index;
    FileHandle in;
    if (openAndWalk(archive, &in, &index) != WalkStatus::Ok) return -1;
    // The rest starts after the old comment, or right after the main header.
    const uint64_t rest = index.entriesStart;
    if (length == 0 && !index.hasComment) return 0;  // nothing to remove: the archive stays as it is

    ArchiveRewrite out(archive);
    const auto header = withCommentFlag(index.mainHeader.data(), length > 0);
    bool ok = out.ok() && out.write(header.data(), header.size());
    if (ok && length > 0) {
        const auto block = makeCommentBlock(static_cast<uint16_t>(length));
        ok = out.write(block.data(), block.size()) && out.write(comment, length);
    }
    ok = ok && out.copyFrom(in.get(), rest, index.fileSize - rest) && out.commit();
    return ok ? 0 : -1;  // a failed rewrite leaves the archive as it was
}

}  // namespace norvane::vqz
