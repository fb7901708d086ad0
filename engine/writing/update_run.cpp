// The update rules and the write-then-replace sequence shared by the ZIP and tar writers.
#include "engine/writing/update_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/safe_path.h"
#include "engine/writing/archive_replacement.h"
#include "engine/writing/desktop_trash.h"
#include "engine/model/entry_patterns.h"

namespace norvane::engine {
namespace {

// At most eight OnRenameDupeFile questions per source: if the ninth check still collides, the
// source is left out.
constexpr int kMaxRenameQuestions = 8;

// One step of the new archive, in output order.
struct Step {
    // A step is exactly one of copy, drop, shadowed, or else a new entry from sources[source];
    // replaces only qualifies a new entry.
    bool copy = false;       // keep old entry `entry` as stored
    size_t entry = 0;
    size_t source = 0;       // new entry from sources[source]
    std::string name;        // its stored name
    bool replaces = false;   // in place of old entry `entry` (copied back if OnBegin skips it)
    bool drop = false;       // old entry `entry` is deleted (kept if OnBegin skips it)
    // Old entry `entry` repeats the name of old entry `shadowOf`, which a new file replaces: it
    // would hide the new version, so it goes, unless that old entry stays after all.
    bool shadowed = false;
    size_t shadowOf = 0;
};

// changes false makes the run report errNothingToDo and write nothing.
struct Plan {
    std::vector<Step> steps;
    int filesToWrite = 0;    // new or replacing files (OnBegin's count)
    int toDelete = 0;
    bool changes = false;
};

class JobProgress : public DataProgress {
public:
    // Both divisors are floored at 1, so an empty job or a zero-byte file never divides by zero: a
    // zero-byte file shows 0% at start and 100% after finishFile.
    JobProgress(UpdateEvents& ev, uint64_t total) : ev_(ev), total_(std::max<uint64_t>(total, 1)) {}

    void startFile(uint64_t size) {
        fileSize_ = std::max<uint64_t>(size, 1);
        fileDone_ = 0;
        report();
    }
    // Kept entries copied by the run also pass through here, so their raw bytes advance the
    // archive percentage.
    bool advance(uint64_t bytes) override {
        done_ += bytes;
        fileDone_ += bytes;
        report();
        return !ev_.cancelRequested();
    }
    void finishFile() {
        fileDone_ = fileSize_;
        report();
    }

private:
    void report() {
        // Clamped so a file that grows while read still shows at most 100%; e.g. done 150 of total
        // 400 gives 37.
        const int byFile = static_cast<int>(std::min<uint64_t>(fileDone_, fileSize_) * 100 / fileSize_);
        const int byArchive = static_cast<int>(std::min<uint64_t>(done_, total_) * 100 / total_);
        // Calls the event only when a whole percentage changes, not on every piece.
        if (byFile == lastFile_ && byArchive == lastArchive_) return;
        lastFile_ = byFile;
        lastArchive_ = byArchive;
        ev_.progress(byFile, byArchive);
    }

    UpdateEvents& ev_;
    uint64_t total_;
    uint64_t done_ = 0;
    uint64_t fileSize_ = 1;
    uint64_t fileDone_ = 0;
    int lastFile_ = -1;
    int lastArchive_ = -1;
};

// Bytes a source contributes to the progress: the data of regular files only.
uint64_t dataSize(const SourceItem& src) {
    // Folders, links and other special files weigh nothing, so the total matches the bytes the
    // read loop advances for regular files.
    return S_ISREG(src.st.st_mode) ? static_cast<uint64_t>(src.st.st_size) : 0;
}

std::string lookupKey(const std::string& name, bool folder) {
    // The appended '/' keeps a folder's key apart from a file's key with the same entryKey.
    return entryKey(name) + (folder ? "/" : "");
}

// A name typed in answer to a duplicate: confined like any entry name.
std::string cleanedName(const std::string& typed, bool folder) {
    // An answer that confines to nothing clears the name, which leaves the source out.
    std::string n = confineEntryName(typed);
    if (!n.empty() && folder) n += '/';
    return n;
}

Plan planDelete(const UpdateRequest& rq, const std::vector<ExistingEntry>& entries) {
    // Old entries keep their order; any matching pattern drops one, every other entry is copied as
    // stored.
    Plan plan;
    for (size_t i = 0; i < entries.size(); ++i) {
        Step s;
        s.entry = i;
        for (const auto& p : rq.deletePatterns)
            if (entryMatchesPattern(p, entries[i].name, rq.recurseDirs)) s.drop = true;
        s.copy = !s.drop;
        if (s.drop) ++plan.toDelete;
        plan.steps.push_back(s);
    }
    plan.changes = plan.toDelete > 0;
    return plan;
}

Plan planAdd(const UpdateRequest& rq, const std::vector<ExistingEntry>& entries,
             UpdateEvents& ev) {
    Plan plan;
    // emplace keeps the first index when the old archive repeats a name; later repeats are handled
    // as shadows.
    std::map<std::string, size_t> existing;  // first entry of each name
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> shadowOf(entries.size(), kNone);
    for (size_t i = 0; i < entries.size(); ++i)
        existing.emplace(lookupKey(entries[i].name, entries[i].isFolder), i);

    std::set<std::string> taken;  // names the new sources use
    std::map<size_t, Step> replacing;
    std::vector<Step> appended;
    for (size_t si = 0; si < rq.sources.size(); ++si) {
        const SourceItem& src = rq.sources[si];
        std::string name = src.storedName;
        // Compares only against names earlier sources took, and rechecks each answer, so repeating
        // the same name asks again. A duplicate folder is never renamed, just left out.
        for (int asked = 0; !name.empty() && taken.count(lookupKey(name, src.isFolder())); ++asked) {
            std::string typed = name;
            if (src.isFolder() || asked >= kMaxRenameQuestions ||
                !ev.renameDuplicate(name, &typed)) {
                name.clear();
            } else {
                name = cleanedName(typed, src.isFolder());
            }
        }
        if (name.empty()) continue;
        const std::string key = lookupKey(name, src.isFolder());
        Step step;
        step.source = si;
        step.name = name;
        auto hit = existing.find(key);
        if (hit != existing.end()) {
            const ExistingEntry& old = entries[hit->second];
            // An existing folder is neither rewritten nor counted as taken.
            if (src.isFolder()) continue;  // the folder is there already
            // Clearing the lowest bit rounds the source time down to an even second: source 1001
            // against old 1000 is skipped, 1002 replaces.
            if (rq.mode == swRefresh && (src.st.st_mtime & ~time_t{1}) <= old.mtime) continue;
            if (!ev.replaceEntry(old, src)) continue;
            step.entry = hit->second;
            step.replaces = true;
            // taken guarantees at most one source per old index here.
            replacing[hit->second] = step;
            // Later entries of the same name would shadow the new one for most readers.
            for (size_t i = hit->second + 1; i < entries.size(); ++i)
                if (lookupKey(entries[i].name, entries[i].isFolder) == key && shadowOf[i] == kNone)
                    shadowOf[i] = hit->second;
        } else {
            // Refresh only updates names the archive already holds.
            if (rq.mode == swRefresh) continue;
            appended.push_back(step);
        }
        taken.insert(key);
        if (!src.isFolder()) ++plan.filesToWrite;
        plan.changes = true;
    }
    // Output order: old entries in their own order, each replaced one in its place and its later
    // duplicates as shadowed steps, then the new names.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (shadowOf[i] != kNone) {
            Step s;
            s.entry = i;
            s.shadowed = true;
            s.shadowOf = shadowOf[i];
            plan.steps.push_back(s);
            continue;
        }
        auto r = replacing.find(i);
        if (r != replacing.end()) {
            plan.steps.push_back(r->second);
        } else {
            Step s;
            s.copy = true;
            s.entry = i;
            plan.steps.push_back(s);
        }
    }
    plan.steps.insert(plan.steps.end(), appended.begin(), appended.end());
    return plan;
}

void applyDateAttribute(const UpdateRequest& rq, const std::string& target, bool existed,
                        const struct stat& before, const std::vector<ExistingEntry>& entries,
                        const Plan& plan) {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    // daFileDate puts back the old archive's own time, so it does nothing for a newly created
    // archive; atime is never changed.
    if (rq.dateAttribute == daFileDate && existed) {
        times[1] = before.st_mtim;
    } else if (rq.dateAttribute == daMaxFileDate) {
        time_t newest = 0;
        for (const Step& s : plan.steps) {
            if (s.drop || s.shadowed) continue;
            // Dropped and shadowed steps do not count, so the time is the newest among entries
            // planned to stay or be added.
            newest = std::max(newest, s.copy ? entries[s.entry].mtime
                                             : rq.sources[s.source].st.st_mtime);
        }
        // With no dated entry the time the commit left stays.
        if (newest == 0) return;
        times[1].tv_sec = newest;
        times[1].tv_nsec = 0;
    } else {
        return;
    }
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
}

}  // namespace

UpdateResult runArchiveUpdate(ArchiveFormatWriter& format, const UpdateRequest& rq,
                              UpdateEvents& ev) {
    UpdateResult result;
    WriteFailure failure;
    // Reports the failure and returns result with ok still false.
    auto fail = [&](const WriteFailure& f) {
        ev.error(f.code, f.fileName, f.extended);
        return result;
    };

    // The old archive, when there is one.
    std::vector<ExistingEntry> entries;
    struct stat before {};
    int oldFd = ::open(rq.archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    const bool existed = oldFd >= 0;
    // ENOENT means a new archive is created; any other open error aborts before anything is
    // written.
    if (!existed && errno != ENOENT) {
        failure.set(errOpeningFile, rq.archivePath);
        return fail(failure);
    }
    // The descriptor stays open for the whole run and is closed on every return.
    struct FdCloser {
        int& fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{oldFd};
    if (existed) {
        ::fstat(oldFd, &before);
        if (!format.readDirectory(oldFd, static_cast<uint64_t>(before.st_size), &entries,
                                  &failure)) {
            // A format that gave no file name is reported against the archive path.
            if (failure.fileName.empty()) failure.fileName = rq.archivePath;
            return fail(failure);
        }
    }

    const Plan plan = rq.mode == swDelete ? planDelete(rq, entries) : planAdd(rq, entries, ev);
    // No temporary file is made; the error event goes out but the result counts as success.
    if (!plan.changes) {
        ev.error(errNothingToDo, rq.archivePath, {});
        result.ok = true;
        return result;
    }

    uint64_t total = 0;
    // Shadowed or skipped entries that are copied after all add bytes beyond this total; the clamp
    // in report keeps the percentage at 100.
    for (const Step& s : plan.steps)
        total += s.copy ? entries[s.entry].rawSize
                        : s.drop || s.shadowed ? 0 : dataSize(rq.sources[s.source]);

    ArchiveReplacement replacement;
    if (!replacement.begin(rq.archivePath, rq.tempDir, &failure)) return fail(failure);
    OutputFile out(replacement.fd(), replacement.tempPath());
    JobProgress progress(ev, total);

    std::vector<const SourceItem*> written;
    bool copyAnnounced = false;
    auto copyEntry = [&](size_t index) {
        // The first copy of a kept entry is announced once with count -1; begin's answer is
        // ignored for copies.
        if (!copyAnnounced) {
            ev.begin(rq.archivePath, -1);
            copyAnnounced = true;
        }
        if (!format.copyEntry(index, out, &failure)) return false;
        progress.advance(entries[index].rawSize);
        return true;
    };

    std::vector<const SourceItem*> upcoming;
    // Includes files OnBegin may still skip, as upcoming() allows.
    for (const Step& s : plan.steps)
        if (!s.copy && !s.drop && !rq.sources[s.source].isFolder()) upcoming.push_back(&rq.sources[s.source]);
    format.upcoming(upcoming);

    std::set<size_t> oldKept;  // old entries that stay although a new file was to replace them
    bool ok = format.start(out, &failure);
    int deleteNumber = 0;
    int deletedFiles = 0;
    int applied = 0;  // entries added, replaced or deleted
    // Steps run in plan order; a failure or cancel ends the loop, and the temporary file is then
    // never committed.
    for (const Step& s : plan.steps) {
        if (!ok) break;
        if (ev.cancelRequested()) {
            failure.set(errUserCanceled, rq.archivePath);
            ok = false;
            break;
        }
        if (s.shadowed) {
            // Its replaced entry comes earlier in the steps, so oldKept is already decided: the
            // duplicate stays only if the old version stayed too.
            if (oldKept.count(s.shadowOf)) ok = copyEntry(s.entry);
            continue;
        }
        if (s.drop) {
            const ExistingEntry& e = entries[s.entry];
            // Declining a deletion in OnBegin keeps the entry as stored.
            if (!ev.begin(e.name, plan.toDelete)) {
                ok = copyEntry(s.entry);
                continue;
            }
            ev.deleted(e.name, ++deleteNumber, plan.toDelete);
            ++applied;
            if (!e.isFolder) ++deletedFiles;
            ev.end(e.name, true);
            continue;
        }
        if (s.copy) {
            ok = copyEntry(s.entry);
            continue;
        }
        const SourceItem& src = rq.sources[s.source];
        // Folders are written without asking; a skipped replacing file brings its old entry back.
        if (!src.isFolder() && !ev.begin(src.diskPath, plan.filesToWrite)) {
            if (s.replaces) {
                oldKept.insert(s.entry);
                ok = copyEntry(s.entry);
            }
            continue;
        }
        progress.startFile(dataSize(src));
        const uint64_t entryStart = out.position();
        WriteFailure entryFailure;
        if (!format.addEntry(src, s.name, out, progress, &entryFailure)) {
            if (entryFailure.sourceOnly) {
                // The source let us down, not the archive: leave it out, say so, keep the entry
                // it was to replace, and go on with the rest.
                ev.error(entryFailure.code, entryFailure.fileName, entryFailure.extended);
                ++result.leftOut;
                if (s.replaces) oldKept.insert(s.entry);
                // Truncating to entryStart discards the partial entry's bytes before the old
                // entry, if any, is copied back; a failing truncate or copy ends the run.
                ok = out.truncate(entryStart) && (!s.replaces || copyEntry(s.entry));
                continue;
            }
            failure = entryFailure;
            // A failure while a cancel is pending is reported as the cancel.
            if (ev.cancelRequested()) failure.set(errUserCanceled, rq.archivePath);
            ok = false;
            break;
        }
        progress.finishFile();
        ++applied;
        if (!src.isFolder()) {
            written.push_back(&src);
            ev.end(src.diskPath, true);
        }
    }
    // Without commit the archive on disk keeps its old content.
    if (ok && applied == 0) {  // every change was skipped or left out: the archive stays as it is
        result.ok = true;
        return result;
    }
    ok = ok && format.finish(out, &failure) && out.flush();
    if (!ok) {
        // The output file's own failure takes precedence over what the format reported.
        if (out.failed()) failure.set(out.failure().code, out.failure().fileName);
        return fail(failure);
    }

    // An existing archive keeps its permission bits, plus owner write with makeWritable; a new one
    // gets permissionsForReplacing's mode.
    const mode_t mode = existed ? ((before.st_mode & 07777) | (rq.makeWritable ? S_IWUSR : 0))
                                : permissionsForReplacing(replacement.targetPath());
    ev.tempMoveBegin(replacement.targetPath(), replacement.tempPath());
    const bool committed = replacement.commit(
        mode, [&](int percent) { ev.tempMoveProgress(percent); }, &failure);
    ev.tempMoveEnd();
    if (!committed) return fail(failure);

    // Set after commit so the time lands on the final file.
    applyDateAttribute(rq, replacement.targetPath(), existed, before, entries, plan);
    result.ok = true;
    result.written = true;
    // Deleted folders and written folder entries are not counted.
    result.processed = rq.mode == swDelete ? deletedFiles : static_cast<int>(written.size());

    // Sources are removed only after the new archive is committed; files left out or skipped are
    // not in written and stay on disk.
    if (rq.mode == swMove) {
        std::vector<const SourceItem*> moved = written;
        for (const Step& s : plan.steps)  // folder entries that were written move too
            if (!s.copy && !s.drop && !s.shadowed && rq.sources[s.source].isFolder())
                moved.push_back(&rq.sources[s.source]);
        removeMovedSources(moved, rq.deleteOptions, ev);
    }
    return result;
}

void removeMovedSources(const std::vector<const SourceItem*>& moved, TDeleteOptions options,
                        UpdateEvents& ev) {
    // Removal failures of files are reported and the rest go on; folders are only collected here.
    std::set<std::string> folders;  // candidates for removal once emptied
    for (const SourceItem* item : moved) {
        if (item->isFolder()) {
            // A folder found under a file or pattern line is never removed.
            if (!item->lineFolder.empty()) folders.insert(item->diskPath);
        } else {
            const bool gone = options == doAllowUndo ? moveToTrash(item->diskPath)
                                                     : ::unlink(item->diskPath.c_str()) == 0;
            if (!gone) ev.error(errDeletingFiles, item->diskPath, {});
        }
        if (item->lineFolder.empty()) continue;
        // Every folder between the item and its line's folder may have been emptied.
        std::string folder = item->diskPath;
        // Each folder from the item's parent up to the line's own folder may have been emptied by
        // the move.
        while (folder.size() > item->lineFolder.size()) {
            folder = folderOf(folder);
            folders.insert(folder);
        }
    }
    // Deepest first; rmdir leaves any folder that still holds something.
    std::vector<std::string> ordered(folders.begin(), folders.end());
    // A child path is longer than its parent, so longest first removes children before parents.
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // rmdir fails on a folder that still holds something, and that failure is ignored, so unmoved
    // content keeps its folders.
    for (const auto& f : ordered) ::rmdir(f.c_str());
}

}  // namespace norvane::engine
