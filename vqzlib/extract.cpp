// VqzExtractFiles: writes the selected entries beneath the destination folder and nowhere else.
// Every stored name - and every name the caller writes back during evOverwriteQuery - goes through
// confineEntryName (separators '\' and '/', no root, no drive, no "..", GBK decoded when not
// UTF-8) and then through SafeDestination, which creates folders and files one component at a
// time without following links. Read-only folders get their mode at the end, so that entries
// below them can still be written.
//
// A file is written unnamed beside its target and takes the target's name only once its stored
// CRC-32 and its decoded size have checked out, so a damaged entry leaves no half-right file and a
// file the caller agreed to replace stays as it was. Every entry that cannot be written is
// reported with evExtractFailed and the call returns 5 at the end.
//
// The entries are decoded ahead on worker threads (decode_ahead.h) in the order they are written;
// the files and every event are the same as when decoding one by one.
#include "vqzlib/operations.h"

#include "common/dos_time.h"
#include "common/file_attributes.h"
#include "common/safe_path.h"
#include "common/temp_file.h"
#include "vqzlib/archive_walk.h"
#include "vqzlib/decode_ahead.h"
#include "vqzlib/decode_entry.h"
#include "vqzlib/operation.h"
#include "vqzlib/selection.h"
#include "vqzlib/worker_threads.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace norvane::vqz {
namespace {

// The stored name up to a NUL, as a record field would show it.
std::string_view visibleName(const std::string& stored) { return std::string_view(stored.c_str()); }

std::string_view lastComponent(std::string_view name) {
    const size_t at = name.find_last_of("\\/");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

FileFacts factsOfEntry(const WalkEntry& e) {
    FileFacts f{};
    f.size = static_cast<int32_t>(e.file.originalSize);
    f.attributes = e.attributes;
    f.dateTime = e.file.dateTime;
    std::memcpy(f.name, e.name.data(), std::min(e.name.size(), sizeof f.name - 1));
    return f;
}

FileFacts factsOfDiskFile(const struct ::stat& st, const std::string& fullPath) {
    FileFacts f{};
    f.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    const size_t slash = fullPath.rfind('/');
    f.attributes = windowsAttributes(st, slash == std::string::npos ? fullPath : fullPath.substr(slash + 1));
    f.dateTime = dosDateTimeFromUnix(st.st_mtime);
    std::memcpy(f.name, fullPath.data(), std::min(fullPath.size(), sizeof f.name - 1));
    return f;
}

int32_t failureFor(DecodeOutcome outcome) {
    switch (outcome) {
    case DecodeOutcome::BadCrc:
    case DecodeOutcome::BadData: return efDamaged;
    case DecodeOutcome::WriteFailed: return efWrite;
    default: return efUnreadable;
    }
}

class Extraction {
public:
    Extraction(const ExtractOptions& options, std::string destination)
        : options_(options), destinationPath_(std::move(destination)) {
        const std::string_view work = fieldText(options.workFolder);
        workFolder_ = work.empty() ? systemTempFolder() : std::string(work);
    }

    ~Extraction() {
        ahead_.reset();  // the workers stop before anything else goes
        for (const auto& [rel, attributes] : readOnlyFolders_)
            destination().setMode(rel, modeForAttributes(attributes, true));
    }

    int failures() const { return failures_; }

    // Decodes the given file entries ahead of their turn on worker threads.
    void decodeAhead(int archiveFd, std::vector<const WalkEntry*> files, unsigned threads) {
        for (size_t i = 0; i < files.size(); ++i) aheadIndex_[files[i]] = i;
        ahead_ = std::make_unique<DecodeAhead>(archiveFd, std::move(files), workFolder_, threads);
    }

    // False when the caller answered 0 to a query: the extraction stops.
    bool extract(int archiveFd, const WalkEntry& e, ExtractProgress& progress) {
        if (!e.isFile()) {
            extractFolder(e);
            return true;
        }
        const bool goOn = extractFile(archiveFd, e, progress);
        progress.passedBefore += e.file.packedSize;
        return goOn;
    }

private:
    SafeDestination& destination() {
        if (!destination_) destination_ = std::make_unique<SafeDestination>(destinationPath_);
        return *destination_;
    }

    // Reports an entry that was not extracted; target is empty when it had none.
    void fail(const WalkEntry& e, const std::string& target, int32_t reason) {
        ++failures_;
        ProgressInfo& info = operation().info;
        setField(info.name, visibleName(e.name));
        setField(info.name2, target.empty() ? std::string() : destination().fullPath(target));
        info.valueA = reason;
        info.valueB = 0;
        raiseEvent(evExtractFailed);
        info.valueA = 0;
    }

    void extractFolder(const WalkEntry& e) {
        const std::string rel = confineEntryName(visibleName(e.name));
        if (rel.empty() || !destination().makeFolders(rel)) return fail(e, rel, efTarget);
        if (e.attributes & kAttrReadOnly) readOnlyFolders_.emplace_back(rel, e.attributes);
    }

    bool extractFile(int archiveFd, const WalkEntry& e, const ExtractProgress& progress) {
        const std::string_view stored = visibleName(e.name);
        std::string target = confineEntryName(options_.flatten ? lastComponent(stored) : stored);
        if (target.empty()) {
            fail(e, target, efTarget);
            return true;
        }
        if (options_.overwriteMode == 1) overwriteAll_ = true;

        bool replace = false;
        struct ::stat existing {};
        if (destination().stat(target, &existing) && !S_ISDIR(existing.st_mode)) {
            if (!overwriteAll_) {
                if (skipAll_ || options_.overwriteMode == 0) return true;
                switch (askOverwrite(e, target, existing)) {
                case rcStop: return false;
                case rcNoToAll: skipAll_ = true; return true;
                case rcYes: break;
                case rcYesToAll: overwriteAll_ = true; break;
                default: return true;  // rcNo, and any other reply, keeps the file on disk
                }
                // The yes is for the file asked about; a new name the caller gave must be free.
                const std::string asked = target;
                target = confineEntryName(fieldText(operation().info.name));
                if (target.empty()) {
                    fail(e, target, efTarget);
                    return true;
                }
                replace = target == asked;
            } else {
                replace = true;
            }
        }
        writeFile(archiveFd, e, target, replace, progress);
        return true;
    }

    int32_t askOverwrite(const WalkEntry& e, const std::string& target, const struct ::stat& existing) {
        ProgressInfo& info = operation().info;
        FileFacts entryFacts = factsOfEntry(e);
        FileFacts diskFacts = factsOfDiskFile(existing, destination().fullPath(target));
        setField(info.name, target);
        info.valueA = reinterpret_cast<intptr_t>(&entryFacts);
        info.valueB = reinterpret_cast<intptr_t>(&diskFacts);
        const int32_t reply = raiseEvent(evOverwriteQuery);
        info.valueA = 0;
        info.valueB = 0;
        return reply;
    }

    // The entry is decoded into an unnamed file that takes the target's name once it checked
    // out; anything else leaves the target as it was and reports the entry.
    void writeFile(int archiveFd, const WalkEntry& e, const std::string& target, bool replace,
                   const ExtractProgress& progress) {
        std::unique_ptr<PendingFile> out = destination().createPending(target);
        if (!out) return fail(e, target, efTarget);
        ProgressInfo& info = operation().info;
        setField(info.name, visibleName(e.name));
        setField(info.name2, destination().fullPath(target));
        raiseEvent(evExtractStart);
        std::optional<DecodeOutcome> outcome = writeDecodedAhead(e, out->fd(), progress);
        if (!outcome) outcome = decodeEntry(archiveFd, e, out->fd(), workFolder_, &progress);
        if (*outcome == DecodeOutcome::Stopped) return;  // the caller asked for it: not a failure
        if (*outcome != DecodeOutcome::Ok) return fail(e, target, failureFor(*outcome));
        const struct timespec times[2] = {{unixFromDosDateTime(e.file.dateTime), 0},
                                          {unixFromDosDateTime(e.file.dateTime), 0}};
        ::futimens(out->fd(), times);
        ::fchmod(out->fd(), modeForAttributes(e.attributes, false));
        if (!out->commit(replace)) return fail(e, target, efTarget);
        info.originalSize = static_cast<int32_t>(e.file.originalSize);
        raiseEvent(evExtractDone);
    }

    // Nothing when the entry is to be decoded in turn.
    std::optional<DecodeOutcome> writeDecodedAhead(const WalkEntry& e, int targetFd, const ExtractProgress& progress) {
        if (!ahead_) return std::nullopt;
        const auto at = aheadIndex_.find(&e);
        return at == aheadIndex_.end() ? std::nullopt : ahead_->take(at->second, targetFd, &progress);
    }

    const ExtractOptions& options_;
    std::string destinationPath_;
    std::string workFolder_;
    std::unique_ptr<SafeDestination> destination_;  // opened (and created) on first use
    std::vector<std::pair<std::string, uint32_t>> readOnlyFolders_;
    bool skipAll_ = false;
    bool overwriteAll_ = false;
    int failures_ = 0;
    std::unordered_map<const WalkEntry*, size_t> aheadIndex_;
    std::unique_ptr<DecodeAhead> ahead_;
};

}  // namespace

int32_t extractFiles(const char* archive, const FileList* patterns, const ExtractOptions* options) {
    ArchiveIndex index;
    FileHandle file;
    if (!archive || openAndWalk(archive, &file, &index) != WalkStatus::Ok) return 3;
    if (!options) return 0;

    // One trailing blank is removed; an empty destination is the current folder.
    std::string destination(fieldText(options->destFolder));
    if (!destination.empty() && destination.back() == ' ') destination.pop_back();
    std::string bare = destination;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct ::stat st {};
    if (!bare.empty() && ::stat(bare.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return 4;
    if (destination.empty()) destination.assign(1, '.');

    std::vector<const WalkEntry*> selected;
    ExtractProgress progress;
    int64_t declared = 0;
    for (const WalkEntry& e : index.entries) {
        if (!matchesSelection(visibleName(e.name), patterns)) continue;
        selected.push_back(&e);
        if (!e.isFile()) continue;
        progress.selectedTotal += e.file.packedSize;
        declared += e.file.originalSize;
    }
    // What the headers declare must fit; an entry whose header lies still stops at its size.
    const int64_t room = freeBytesBelow(destination);
    if (room >= 0 && declared > room) return 6;

    Extraction extraction(*options, destination);
    if (const unsigned threads = workerThreadsSetting(); threads != 1) {
        std::vector<const WalkEntry*> files;
        for (const WalkEntry* e : selected)
            if (e->isFile()) files.push_back(e);
        if (!files.empty()) extraction.decodeAhead(file.get(), std::move(files), threads);
    }
    for (const WalkEntry* e : selected)
        if (!extraction.extract(file.get(), *e, progress)) break;
    return extraction.failures() > 0 ? 5 : 0;
}

}  // namespace norvane::vqz
