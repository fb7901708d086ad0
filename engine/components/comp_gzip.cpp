// TGZip: one gzip file per source file, each written beside its target and renamed into place.
#include "engine/components/comp_gzip.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/formats/gzip/gzip_writer.h"
#include "engine/writing/archive_replacement.h"

namespace norvane {
namespace {

// Progress over all files of the operation, raised when a percentage changes.
class GzipProgress : public engine::DataProgress {
public:
    // A total of 0 is raised to 1 so the percentage never divides by zero.
    GzipProgress(TArcComponent& c, const TOnProgress& on, uint64_t total)
        : c_(c), on_(on), total_(std::max<uint64_t>(total, 1)) {}
    void startFile(uint64_t size) {
        // An empty file counts as one byte for the per-file percentage, for the same reason.
        fileSize_ = std::max<uint64_t>(size, 1);
        fileDone_ = 0;
    }
    bool advance(uint64_t bytes) override {
        done_ += bytes;
        fileDone_ += bytes;
        // Values are capped at the size: 50 of 200 bytes gives 25. The handler fires only when
        // either percentage changes, and returning false on cancel stops the writer.
        const int byFile = static_cast<int>(std::min(fileDone_, fileSize_) * 100 / fileSize_);
        const int byAll = static_cast<int>(std::min(done_, total_) * 100 / total_);
        if ((byFile != lastFile_ || byAll != lastAll_) && on_)
            on_(c_, static_cast<uint8_t>(byFile), static_cast<uint8_t>(byAll));
        lastFile_ = byFile;
        lastAll_ = byAll;
        return !c_.CancelRequested();
    }

private:
    TArcComponent& c_;
    const TOnProgress& on_;
    uint64_t total_, done_ = 0, fileSize_ = 1, fileDone_ = 0;
    int lastFile_ = -1, lastAll_ = -1;
};

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setModificationTime(const std::string& path, time_t t) {
    struct timespec times[2];
    // The access time is left unchanged (UTIME_OMIT). The modification time is set to whole
    // seconds, and the result of the call is not checked.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

std::string TGZip::TargetFor(const engine::SourceItem& source, const std::string& archive,
                             bool single) const {
    // A single source is written to the archive path itself. Otherwise each file gets "<archive
    // folder>/<name>.gz": archive "/data/out.gz" with sources "/src/a" and "/src/b" gives
    // "/data/a.gz" and "/data/b.gz".
    if (single) return archive;
    const std::string folder = engine::folderOf(archive);
    return (folder == "/" ? "" : folder) + "/" + baseName(source.diskPath) + ".gz";
}

bool TGZip::MayReplace(const std::string& target, bool* makeWritable) {
    *makeWritable = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return true;
    // A gzip of one file written over a .tar.gz would lose every file the tar held.
    if (engine::gzip::holdsTarArchive(target)) {
        RaiseError(errUnsupportedArcType, target, "it holds a tar archive; adding to it is not supported");
        return false;
    }
    // OverwriteMode decides when ConfirmOverwrites is off. Otherwise the handler may change the
    // mode, and omSkip or a cancel skips the target without an error.
    TOverwriteMode mode = OverwriteMode;
    if (ConfirmOverwrites) {
        // Without a handler nobody can say yes, so nothing is replaced.
        if (!RequireHandler(OnFileExists, "OnFileExists")) return false;
        OnFileExists(*this, target, DateTimeFromUnix(st.st_mtime), mode);
    }
    if (CancelRequested() || mode == omSkip) return false;
    return MayWrite(target, makeWritable);
}

int TGZip::CompressFiles(const std::string& archive, bool) {
    // The makeWritable argument is ignored, because each target is checked on its own through
    // MayReplace.
    if (Switch != swAdd && Switch != swMove) {
        RaiseError(errUnsupportedArcType, archive, "Switch");
        return 0;
    }
    std::vector<engine::SourceItem> sources = GatherSources(archive);
    // Folders are dropped because each gzip file holds one file. The single-target case is decided
    // on the count left after this.
    std::erase_if(sources, [](const engine::SourceItem& s) { return s.isFolder(); });
    if (sources.empty()) {
        RaiseError(errNothingToDo, archive);
        return 0;
    }
    uint64_t total = 0;
    for (const auto& s : sources) total += static_cast<uint64_t>(s.st.st_size);
    GzipProgress progress(*this, OnProgress, total);
    engine::gzip::GzipWriteSettings settings{CompressMethod == cmStore, DeflateType};
    std::vector<const engine::SourceItem*> written;
    const int fileCount = static_cast<int>(sources.size());

    for (const engine::SourceItem& source : sources) {
        if (CancelRequested()) break;
        const std::string target = TargetFor(source, archive, sources.size() == 1);
        if (target == source.diskPath) {
            // Writing a source over itself is refused for that file only. The other files go on.
            RaiseError(errSameInOutNames, target);
            continue;
        }
        struct stat before {};
        const bool existed = ::stat(target.c_str(), &before) == 0;
        bool makeWritable = false;
        // While OnFileExists asks, the current entry describes the file that would replace the target.
        current_ = TArcEntry{};
        current_.FileName = source.diskPath;
        current_.UnpackedSize = static_cast<uint64_t>(source.st.st_size);
        current_.DateTime = DateTimeFromUnix(source.st.st_mtime);
        // A target that may not be replaced is skipped silently, and no OnBegin fires for it.
        if (!MayReplace(target, &makeWritable)) continue;
        bool go = true;
        if (OnBegin) OnBegin(*this, source.diskPath, fileCount, go);
        if (!go) continue;
        progress.startFile(static_cast<uint64_t>(source.st.st_size));
        engine::WriteFailure failure;
        if (!engine::gzip::writeGzipFile(source, target, TempDir, settings, progress, &failure)) {
            // A cancel is not reported per file. One errUserCanceled is raised after the loop.
            if (failure.code != errUserCanceled) RaiseError(failure.code, failure.fileName, failure.extended);
            continue;
        }
        // makeWritable is set only for a target that existed, so before holds its old mode, which
        // is kept with owner write added.
        if (makeWritable) ::chmod(target.c_str(), (before.st_mode & 07777) | S_IWUSR);
        // For one file, its newest entry is the source itself. daFileDate restores the old time
        // only for a replaced target, and daSysDate keeps the time of the write.
        if (DateAttribute == daMaxFileDate) setModificationTime(target, source.st.st_mtime);
        if (DateAttribute == daFileDate && existed) setModificationTime(target, before.st_mtime);
        if (OnEnd) OnEnd(*this, source.diskPath, true);
        // The pointers refer into sources, which lives until RemoveMovedSources has finished.
        written.push_back(&source);
    }
    if (CancelRequested()) RaiseError(errUserCanceled, archive);
    count_ = static_cast<int>(written.size());
    // For a move, only the sources actually written are removed, in the way DeleteOptions sets.
    if (Switch == swMove) RemoveMovedSources(written);
    return count_;
}

}  // namespace norvane
