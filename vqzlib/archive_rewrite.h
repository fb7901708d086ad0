// Writing the new version of an archive. Everything goes to an unnamed file beside the archive
// (common/replacement_file.h: a named "VQZ" temporary only where the file system has no unnamed
// files); commit() flushes it to disk and renames it over the archive in one step, so the old
// archive stays byte for byte as it was until the new one is complete, and a change that fails,
// is cancelled or is killed half way leaves nothing behind.
#pragma once

#include "common/replacement_file.h"
#include "vqzlib/container.h"
#include "vqzlib/io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace norvane::vqz {

class ArchiveRewrite {
public:
    explicit ArchiveRewrite(const std::string& archivePath);
    ArchiveRewrite(const ArchiveRewrite&) = delete;
    ArchiveRewrite& operator=(const ArchiveRewrite&) = delete;

    bool ok() const { return file_.fd() >= 0; }
    uint64_t size() const { return size_; }

    // Appends; false on a write error or when the archive would reach the size limit.
    bool write(const void* data, size_t n);
    // Overwrites bytes already written (a header whose check is known only after its data).
    bool patch(uint64_t offset, const void* data, size_t n);
    // Drops everything from offset on (an entry that is left out after all).
    bool truncate(uint64_t offset);
    // Appends length bytes of source from offset, in pieces of 512 KiB; after each piece
    // afterPiece(bytes copied so far) is called when given.
    bool copyFrom(int sourceFd, uint64_t offset, uint64_t length,
                  const std::function<void(uint64_t)>& afterPiece = {});

    // Makes the new archive take the archive's name (a link to the archive stays a link and the
    // file it names is replaced); false when that failed (the archive is then unchanged).
    bool commit();

    // Archives stay below 2 GiB; tests lower the limit to reach it cheaply.
    static void setSizeLimitForTesting(int64_t limit);

private:
    ReplacementFile file_;
    uint64_t size_ = 0;
};

}  // namespace norvane::vqz
