// The operations behind the exports, one source file each. They may throw std::bad_alloc; the
// exports catch everything so that no exception leaves the library.
#pragma once

#include "norvane/vqz.h"

namespace norvane::vqz {

int32_t listArchive(const char* archive, ArcFileList* list, ArcInfo* info);
// Releases the comment copy handed out by the last listing (at the next listing and at unload).
void releaseListedComment();
int32_t addFiles(const char* archive, const FileList* items, const AddOptions* options);
int32_t deleteFiles(const char* archive, const FileList* patterns);
int32_t extractFiles(const char* archive, const FileList* patterns, const ExtractOptions* options);
int32_t testArchive(const char* archive);
int32_t setArchiveComment(const char* archive, const char* comment);

}  // namespace norvane::vqz
