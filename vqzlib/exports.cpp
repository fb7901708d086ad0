// The twelve exported functions. The five list functions are here in full; the operations are
// thin doors into their own modules, and no exception ever leaves through them.
#include "norvane/vqz.h"

#include "vqzlib/operation.h"
#include "vqzlib/operations.h"

#include <cstdlib>
#include <cstring>

using namespace norvane::vqz;

namespace {

// Runs an operation; an exception (memory exhausted) becomes the failure code.
template <typename Fn>
int32_t guarded(int32_t failure, Fn&& fn) noexcept {
    // Every exception of any type is caught here, so none crosses the C boundary; the operation's
    // own return codes pass through unchanged.
    try {
        return fn();
    } catch (...) {
        return failure;
    }
}

}  // namespace

extern "C" {

// Only resets the fields and frees nothing, so a list that still holds nodes must go through
// VqzDoneFileList instead; a null list is ignored.
VQZ_API void NORVANE_STDCALL VqzInitFileList(FileList* list) {
    if (!list) return;
    list->count = 0;
    list->head = nullptr;
    list->tail = nullptr;
}

VQZ_API int32_t NORVANE_STDCALL VqzAddFileList(const char* name, FileList* list) {
    if (!name || !list) return -1;
    // Node and name copy both come from malloc (strdup allocates with malloc), so VqzDoneFileList
    // can release them with free; if either fails, both are freed and the list is left untouched.
    auto* node = static_cast<FileListNode*>(std::malloc(sizeof(FileListNode)));
    char* copy = strdup(name);
    if (!node || !copy) {
        std::free(node);
        std::free(copy);
        return -1;
    }
    node->next = nullptr;
    node->name = copy;
    (list->tail ? list->tail->next : list->head) = node;
    list->tail = node;
    ++list->count;
    return 0;
}

VQZ_API void NORVANE_STDCALL VqzDoneFileList(FileList* list) {
    if (!list) return;
    // The next link is read before the node is freed; afterwards the list is reset so it can be
    // filled again.
    for (FileListNode* node = list->head; node;) {
        FileListNode* next = node->next;
        std::free(node->name);
        std::free(node);
        node = next;
    }
    VqzInitFileList(list);
}

VQZ_API void NORVANE_STDCALL VqzInitArcFileList(ArcFileList* list) {
    if (!list) return;
    list->count = 0;
    list->head = nullptr;
    list->tail = nullptr;
}

VQZ_API void NORVANE_STDCALL VqzDoneArcFileList(ArcFileList* list) {
    if (!list) return;
    // Each item is released with free, so every item in the list must come from malloc.
    for (ArcFileItem* item = list->head; item;) {
        ArcFileItem* next = item->next;
        std::free(item);
        item = next;
    }
    VqzInitArcFileList(list);
}

VQZ_API int32_t NORVANE_STDCALL VqzListAllFiles(const char* archive, ArcFileList* list, ArcInfo* info,
                                                int32_t /*ignored*/) {
    // Unlike the operations below, no beginOperation call comes before listing.
    return guarded(-1, [&] { return listArchive(archive, list, info); });
}

VQZ_API int32_t NORVANE_STDCALL VqzAddFiles(const char* archive, FileList* items, AddOptions* options,
                                            ProgressCallback callback, intptr_t user) {
    // This call sits outside the guarded lambda, so it runs before any exception handling applies.
    beginOperation(callback, user);
    return guarded(-1, [&] { return addFiles(archive, items, options); });
}

VQZ_API int32_t NORVANE_STDCALL VqzDeleteFiles(const char* archive, FileList* patterns,
                                               ProgressCallback callback, intptr_t user) {
    beginOperation(callback, user);
    return guarded(-1, [&] { return deleteFiles(archive, patterns); });
}

VQZ_API int32_t NORVANE_STDCALL VqzExtractFiles(const char* archive, FileList* patterns, ExtractOptions* options,
                                                ProgressCallback callback, intptr_t user) {
    beginOperation(callback, user);
    // An exception during extraction gives 3, the same code extractFiles returns when the archive
    // cannot be opened or walked.
    return guarded(3, [&] { return extractFiles(archive, patterns, options); });
}

VQZ_API int32_t NORVANE_STDCALL VqzTestFiles(const char* archive, ProgressCallback callback, intptr_t user) {
    beginOperation(callback, user);
    return guarded(9, [&] { return testArchive(archive); });
}

VQZ_API int32_t NORVANE_STDCALL VqzAddArchiveComment(const char* archive, const char* comment, int32_t /*ignored*/) {
    // Here an exception yields 0, not the -1 used by the other operations.
    return guarded(0, [&] { return setArchiveComment(archive, comment); });
}

// Takes four arguments and does nothing with them.
VQZ_API void NORVANE_STDCALL VqzAddFileComments(int32_t, int32_t, int32_t, int32_t) {}

}  // extern "C"
