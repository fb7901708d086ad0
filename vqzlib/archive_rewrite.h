// Writing the new version of an archive. Everything goes to a temporary file ("VQZ" prefix) in the
// archive's folder; commit() flushes it to disk and rename()s it over the archive in one step, so
// the old archive stays byte for byte as it was until the new one is complete - also when the
// process is killed half way. Without commit() the temporary file is removed.
#pragma once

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
    ~ArchiveRewrite();
    ArchiveRewrite(const ArchiveRewrite&) = delete;
    ArchiveRewrite& operator=(const ArchiveRewrite&) = delete;

    bool ok() const { return file_.valid(); }
    uint64_t size() const { return size_; }

    // Appends; false on a write error or when the archive would reach the size limit.
    bool write(const void* data, size_t n);
    // Overwrites bytes already written (a header whose check is known only after its data).
    bool patch(uint64_t offset, const void* data, size_t n);
    // Appends length bytes of source from offset, in pieces of 512 KiB; after each piece
    // afterPiece(bytes copied so far) is called when given.
    bool copyFrom(int sourceFd, uint64_t offset, uint64_t length,
                  const std::function<void(uint64_t)>& afterPiece = {});

    // Makes the new archive take the archive's name; false when that failed (the archive is then
    // unchanged and the temporary file removed).
    bool commit();

    // Archives stay below 2 GiB; tests lower the limit to reach it cheaply.
    static void setSizeLimitForTesting(int64_t limit);

private:
    std::string archivePath_;
    std::string tempPath_;
    FileHandle file_;
    uint64_t size_ = 0;
};

}  // namespace norvane::vqz
