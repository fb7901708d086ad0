// VqzDeleteFiles: writes the archive again without the selected entries. The caller's reply to the
// last progress event decides whether the new archive replaces the old one (0 keeps the old one).
#include "vqzlib/operations.h"

#include "vqzlib/archive_rewrite.h"
#include "vqzlib/archive_walk.h"
#include "vqzlib/operation.h"
#include "vqzlib/selection.h"

namespace norvane::vqz {

int32_t deleteFiles(const char* archive, const FileList* patterns) {
    ArchiveIndex index;
    FileHandle file;
    if (!archive || openAndWalk(archive, &file, &index) != WalkStatus::Ok) return 3;

    operation().goOn = 1;
    raiseEvent(evDeleteStart);

    ArchiveRewrite out(archive);
    if (!out.ok() || !out.copyFrom(file.get(), 0, index.entriesStart)) return -1;

    int64_t packedTotal = 0;
    for (const WalkEntry& e : index.entries)
        if (e.isFile()) packedTotal += e.file.packedSize;

    ProgressInfo& info = operation().info;
    int64_t passed = 0;
    for (const WalkEntry& e : index.entries) {
        if (!matchesSelection(std::string_view(e.name.c_str()), patterns)) {
            const auto afterPiece = [&](uint64_t copied) {
                setField(info.name, e.name.c_str());
                info.valueA = roundedPercent(static_cast<int64_t>(copied), e.entryLength);
                info.valueB = roundedPercent(passed + static_cast<int64_t>(copied), packedTotal);
                raiseEvent(evDeleteProgress);
            };
            if (!out.copyFrom(file.get(), e.headerOffset, e.entryLength, afterPiece)) return -1;
        }
        passed += e.entryLength;
    }
    setField(info.name, " ");
    info.valueA = 100;
    info.valueB = 100;
    const int32_t lastReply = raiseEvent(evDeleteProgress);

    // A fresh end block rather than the old file's last 7 bytes: bytes after the end block are
    // ignored by readers and must not take its place.
    const auto end = makeEndBlock();
    if (!out.write(end.data(), end.size())) return -1;
    if (lastReply != 0 && !out.commit()) return -1;
    raiseEvent(evDeleteDone);
    return 0;
}

}  // namespace norvane::vqz
