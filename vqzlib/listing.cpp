// VqzListAllFiles: walks the archive and appends one ArcFileItem per entry to the caller's list.
// The comment copy in ArcInfo is library-owned and lives until the next listing in this process
// (or until the library is unloaded), since the interface has no call that would release it.
#include "vqzlib/operations.h"

#include "vqzlib/archive_walk.h"
#include "vqzlib/operation.h"

#include <cstdlib>
#include <cstring>

namespace norvane::vqz {
namespace {

char* g_listedComment = nullptr;

struct CommentReleaser {
    ~CommentReleaser() { releaseListedComment(); }
} g_releaseAtUnload;

ArcFileItem* newItem(const WalkEntry& e) {
    auto* item = static_cast<ArcFileItem*>(std::calloc(1, sizeof(ArcFileItem)));
    if (!item) return nullptr;
    std::memcpy(item->name, e.name.data(), e.name.size());  // the walk keeps names within 271 bytes
    item->commentLength = static_cast<int32_t>(e.commentLength);
    item->headerOffset = static_cast<int32_t>(e.headerOffset);
    item->entryLength = static_cast<int32_t>(e.entryLength);
    item->attributes = e.attributes;
    item->nameLength = static_cast<uint16_t>(e.name.size());
    item->kind = static_cast<uint8_t>(e.kind);
    if (e.isFile()) {
        item->packedSize = static_cast<int32_t>(e.file.packedSize);
        item->originalSize = static_cast<int32_t>(e.file.originalSize);
        item->dateTime = e.file.dateTime;
        item->crc = e.file.crc;
        item->mark7 = e.file.mark7;
        item->mark5 = e.file.mark5;
        item->level = e.file.level;
        item->method = e.file.method;
    }
    return item;
}

void freeChain(ArcFileItem* head) {
    while (head) {
        ArcFileItem* next = head->next;
        std::free(head);
        head = next;
    }
}

}  // namespace

void releaseListedComment() {
    std::free(g_listedComment);
    g_listedComment = nullptr;
}

int32_t listArchive(const char* archive, ArcFileList* list, ArcInfo* info) {
    if (info && info->comment == g_listedComment) info->comment = nullptr;
    releaseListedComment();
    if (!archive || !*archive) return -2;
    if (!list || !info) return -1;

    ArchiveIndex index;
    switch (openAndWalk(archive, nullptr, &index)) {
    case WalkStatus::Missing: return -2;
    case WalkStatus::Damaged: return -1;
    case WalkStatus::Ok: break;
    }

    // Build the new items apart, so that a failure leaves the caller's list as it was.
    ArcFileItem* head = nullptr;
    ArcFileItem* tail = nullptr;
    int64_t packed = 0, original = 0;
    int32_t files = 0;
    for (const WalkEntry& e : index.entries) {
        ArcFileItem* item = newItem(e);
        if (!item) {
            freeChain(head);
            return -1;
        }
        (tail ? tail->next : head) = item;
        tail = item;
        if (e.isFile()) {
            packed += item->packedSize;
            original += item->originalSize;
            ++files;
        }
    }

    const size_t commentLength = strnlen(index.comment.data(), index.comment.size());
    if (commentLength > 0) {
        g_listedComment = static_cast<char*>(std::malloc(commentLength + 1));
        if (!g_listedComment) {
            freeChain(head);
            return -1;
        }
        std::memcpy(g_listedComment, index.comment.data(), commentLength);
        g_listedComment[commentLength] = '\0';
    }

    if (head) {
        (list->tail ? list->tail->next : list->head) = head;
        list->tail = tail;
        list->count += static_cast<int32_t>(index.entries.size());
    }
    info->packedTotal = packed;
    info->originalTotal = original;
    info->mark7 = mainMark7(index.mainHeader.data());
    info->reserved1 = 0;
    info->reserved2 = 0;
    info->fileCount = files;
    info->ratio = original > 0 ? roundedPercent(packed, original) : 0;
    info->comment = g_listedComment;
    return 0;
}

}  // namespace norvane::vqz
