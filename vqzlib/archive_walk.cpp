// The reading walk: main header, optional archive comment, then file and folder entries until a
// block whose type byte (offset 2) is neither 0x22 nor 0x23. That block must be a sound end block
// and the last bytes of the file: anything else means a damaged header hides what follows, and an
// archive read that way would lose entries without a word. Names longer than a record field
// holds are refused, so no later copy into a 272-byte field can overrun it.
#include "vqzlib/archive_walk.h"

#include "vqzlib/block_reader.h"

#include <cerrno>
#include <sys/stat.h>

namespace norvane::vqz {
namespace {

// Reads an entry's optional comment block and skips its text; *length receives 12 + text.
bool skipEntryComment(BlockReader& in, uint16_t flags, uint32_t* length) {
    *length = 0;
    if (!(flags & kFlagComment)) return true;
    uint8_t block[kCommentBlockSize];
    if (!in.read(block, sizeof block)) return false;
    const uint16_t text = commentTextLength(block);
    *length = static_cast<uint32_t>(kCommentBlockSize + text);
    return in.skip(text);
}

bool readName(BlockReader& in, uint16_t length, std::string* name) {
    if (length > kMaxNameBytes) return false;
    name->assign(length, '\0');
    return in.read(name->data(), length);
}

bool readFileEntry(BlockReader& in, WalkEntry* e) {
    uint8_t h[kFileHeaderSize];
    if (!in.read(h, sizeof h)) return false;
    e->kind = 'f';
    e->file = parseFileHeader(h);
    e->attributes = e->file.attributes;
    if (!readName(in, e->file.nameLength, &e->name) || !blockCheckMatches(h, sizeof h, e->name)) return false;
    return skipEntryComment(in, e->file.flags, &e->commentLength) && in.skip(e->file.packedSize);
}

bool readFolderEntry(BlockReader& in, WalkEntry* e) {
    uint8_t h[kFolderHeaderSize];
    if (!in.read(h, sizeof h)) return false;
    const FolderHeaderFields f = parseFolderHeader(h);
    e->kind = 'd';
    e->attributes = f.attributes;
    if (!readName(in, f.nameLength, &e->name) || !blockCheckMatches(h, sizeof h, e->name)) return false;
    return skipEntryComment(in, f.flags, &e->commentLength);
}

}  // namespace

WalkStatus walkArchive(int fd, ArchiveIndex* index) {
    *index = ArchiveIndex{};
    if (!fileSizeOf(fd, &index->fileSize)) return WalkStatus::Damaged;
    BlockReader in(fd, index->fileSize);

    uint8_t* main = index->mainHeader.data();
    if (!in.read(main, kMainHeaderSize) || !hasMagic(main) || !blockCheckMatches(main, kMainHeaderSize))
        return WalkStatus::Damaged;
    if (mainFlags(main) & kFlagComment) {
        uint8_t block[kCommentBlockSize];
        if (!in.read(block, sizeof block)) return WalkStatus::Damaged;
        index->hasComment = true;
        index->comment.assign(commentTextLength(block), '\0');
        if (!in.read(index->comment.data(), index->comment.size())) return WalkStatus::Damaged;
    }
    index->entriesStart = in.position();

    for (;;) {
        uint8_t type = 0;
        if (!in.peek(2, &type)) return WalkStatus::Damaged;  // no end block
        if (type != kTypeFile && type != kTypeFolder) break;
        WalkEntry e;
        const uint64_t start = in.position();
        const bool ok = type == kTypeFile ? readFileEntry(in, &e) : readFolderEntry(in, &e);
        if (!ok || in.position() > static_cast<uint64_t>(kMaxArchiveBytes)) return WalkStatus::Damaged;
        e.headerOffset = static_cast<uint32_t>(start);
        e.entryLength = static_cast<uint32_t>(in.position() - start);
        index->entries.push_back(std::move(e));
    }
    index->walkEnd = in.position();
    return endsWithEndBlock(in) ? WalkStatus::Ok : WalkStatus::Damaged;
}

bool endsWithEndBlock(BlockReader& in) {
    uint8_t end[kEndBlockSize];
    return in.read(end, sizeof end) && end[2] == kTypeEnd && blockCheckMatches(end, sizeof end) &&
           in.position() == in.fileSize();
}

WalkStatus openAndWalk(const std::string& path, FileHandle* file, ArchiveIndex* index) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return WalkStatus::Missing;
    FileHandle h = openForReading(path);
    if (!h.valid()) return WalkStatus::Damaged;
    const WalkStatus status = walkArchive(h.get(), index);
    if (status == WalkStatus::Ok && file) *file = std::move(h);
    return status;
}

}  // namespace norvane::vqz
