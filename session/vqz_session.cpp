// The Vqz session on libVqzLib.so. This file only translates settings into the library's records
// and its events and result codes into the observer's calls and the session's outcomes.
#include "session/vqz_session.h"

#include "common/text_encoding.h"
#include "engine/model/entry.h"
#include "norvane/vqz.h"
#include "session/rename_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace norvane::session {
namespace {

namespace fs = std::filesystem;

// VqzLib runs one operation at a time per process and codecs raise progress without the user
// value, so the operation in flight is process-wide here as well.
struct ActiveOperation {
    SessionObserver* observer = nullptr;
    // Only YesToAll and NoToAll answer conflicts without asking; any other value, this default
    // included, sends each conflict to the observer.
    Choice onConflict = Choice::Rename;
    std::string destination;  // extracting: the destination folder
    // Set by an interruption or a Quit answer; it also stops closeCurrent counting the item in
    // flight as failed.
    bool cancelled = false;
    int failures = 0;
    Step step = Step::Adding;
    // Holds the display name from the last start event; currentOpen is cleared by each done or
    // failed event.
    std::string current;      // item started and not yet done
    bool currentOpen = false;
};
// Points at the running call's operation only while its ScopedOperation lives; the callback
// ignores events while it is null.
ActiveOperation* g_active = nullptr;

// Name fields need not end in NUL, so the copy stops at the first NUL or after VQZ_NAME_FIELD
// bytes.
std::string fieldText(const char* field) { return std::string(field, strnlen(field, VQZ_NAME_FIELD)); }

// Stored names use '\' and may be GBK; the observer gets UTF-8 with '/'.
std::string displayName(const std::string& stored) {
    std::string name = archiveNameToUtf8(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool archiveExists(const std::string& archive) {
    struct stat st {};
    // A directory at the path does not count as an archive.
    return ::stat(archive.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A change to an archive its owner may not write is asked about first, as the engine's writers
// do: a yes makes it writable by its owner, a no leaves it as it is. VqzLib replaces the file
// through a rename in its folder, which the file's own permission bits would not stop.
Result mayChange(const std::string& archive, SessionObserver& observer) {
    struct stat st {};
    // A path that cannot be stat'ed, or one its owner may already write, needs no question.
    if (::stat(archive.c_str(), &st) != 0 || (st.st_mode & S_IWUSR)) return {};
    if (!observer.askWriteReadOnly(archive)) return {Outcome::Failed, archive + ": File is read-only"};
    // Keeps the other permission bits and adds only the owner's write bit: 0440 becomes 0640.
    if (::chmod(archive.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return {Outcome::Failed, archive + ": cannot make it writable"};
    return {};
}

Result missing(const std::string& archive) { return {Outcome::ArchiveMissing, "cannot find archive " + archive}; }
Result damaged(const std::string& archive) {
    return {Outcome::ArchiveDamaged, archive + " is not a Vqz archive or is damaged"};
}

// Owns a FileList filled with names (the library copies them).
class NameList {
public:
    explicit NameList(const std::vector<std::string>& names) {
        VqzInitFileList(&list_);
        // After the first failed add the rest are skipped and ok() stays false; the destructor
        // frees the list either way.
        for (const std::string& n : names) ok_ = ok_ && VqzAddFileList(n.c_str(), &list_) == 0;
    }
    ~NameList() { VqzDoneFileList(&list_); }
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    FileList* get() { return &list_; }
    bool ok() const { return ok_; }

private:
    FileList list_{};
    bool ok_ = true;
};

class ScopedOperation {
public:
    // Publishes op to the callback; the destructor clears g_active on every return path, early
    // ones included.
    ScopedOperation(ActiveOperation& op, SessionObserver& observer) {
        op.observer = &observer;
        g_active = &op;
    }
    ~ScopedOperation() { g_active = nullptr; }
    ScopedOperation(const ScopedOperation&) = delete;
    ScopedOperation& operator=(const ScopedOperation&) = delete;
};

// A reply that goes on unless the user interrupted; an interruption cancels the operation.
int32_t goOnReply(ActiveOperation& op) {
    if (op.observer->interrupted()) {
        op.cancelled = true;
        return rcStop;
    }
    return rcContinue;
}

int32_t replyFor(ActiveOperation& op, const ConflictAnswer& answer, ProgressInfo* info) {
    switch (answer.choice) {
    case Choice::Yes: return rcYes;
    case Choice::YesToAll: return rcYesToAll;
    case Choice::NoToAll: return rcNoToAll;
    case Choice::No: return rcNo;
    case Choice::Rename: {
        // The library writes the entry under the name left in the record (relative to the
        // destination, bounded by the field): beside the file that is in the way.
        if (!info->name[0]) return rcNo;
        const std::string target = RenameTarget(fieldText(info->name), answer.newName);
        // The target must fit the record; zero-filling before the copy keeps it NUL-terminated.
        // Example: "docs/a.txt" with "b.txt" rewrites the record to "docs/b.txt" and answers yes.
        if (target.empty() || target.size() > VQZ_MAX_NAME) return rcNo;
        std::memset(info->name, 0, sizeof info->name);
        std::memcpy(info->name, target.data(), target.size());
        return rcYes;
    }
    case Choice::Quit: break;
    }
    // Quit, and any choice not handled above, cancels the operation.
    op.cancelled = true;
    return rcStop;
}

int32_t askConflict(ActiveOperation& op, ProgressInfo* info, bool extracting) {
    if (op.onConflict == Choice::YesToAll) return rcYesToAll;
    if (op.onConflict == Choice::NoToAll) return rcNoToAll;
    // The two files' facts sit in swapped slots by direction: valueB holds the file on disk when
    // extracting, valueA when adding; either may be null.
    const auto* existing = reinterpret_cast<const FileFacts*>(extracting ? info->valueB : info->valueA);
    const auto* incoming = reinterpret_cast<const FileFacts*>(extracting ? info->valueA : info->valueB);
    Conflict c;
    c.extracting = extracting;
    // When extracting, the raw field is joined onto the destination to form existingPath; when
    // adding, the name is shown converted.
    c.name = extracting ? fieldText(info->name) : displayName(fieldText(info->name));
    if (extracting) c.existingPath = (fs::path(op.destination) / c.name).string();
    if (existing) {
        c.existingSize = existing->size;
        c.existingTime = existing->dateTime;
    }
    if (incoming) {
        c.incomingSize = incoming->size;
        c.incomingTime = incoming->dateTime;
    }
    return replyFor(op, op.observer->askConflict(c), info);
}

// Closes the item in flight: one that started and never finished did not make it.
void closeCurrent(ActiveOperation& op, const char* reason) {
    // A cancelled job does not count the interrupted item as failed; the flag is cleared either
    // way, so the item is closed once.
    if (op.currentOpen && !op.cancelled) {
        op.observer->itemFailed(op.step, op.current, reason);
        ++op.failures;
    }
    op.currentOpen = false;
}

}  // namespace

// The library's callback: progress, items, verdicts and questions, for the operation in flight.
int32_t NORVANE_STDCALL VqzCallback(intptr_t /*user*/, ProgressInfo* info) {
    // Events arriving with no operation in flight are answered with continue.
    if (!g_active || !info) return rcContinue;
    ActiveOperation& op = *g_active;
    SessionObserver& obs = *op.observer;
    switch (info->event) {
    case evProgress:
        obs.progress(static_cast<int>(info->valueA), static_cast<int>(info->valueB));
        return goOnReply(op);
    case evScan:
        obs.itemStarted(Step::Scanning, displayName(fieldText(info->name)));
        return goOnReply(op);
    case evAddStart:
    case evExtractStart:
        // A start while the previous item is still open means that item never finished, so it is
        // reported failed before the new one begins.
        closeCurrent(op, "could not be written");
        op.step = info->event == evAddStart ? Step::Adding : Step::Extracting;
        op.current = displayName(fieldText(info->name));
        op.currentOpen = true;
        obs.itemStarted(op.step, op.current);
        return goOnReply(op);
    case evAddDone:
        op.currentOpen = false;
        obs.itemDone(Step::Adding, displayName(fieldText(info->name)), info->originalSize, info->packedSize);
        return goOnReply(op);
    case evExtractDone:
        op.currentOpen = false;
        // Reports op.current, the name from the start event, with no packed size.
        obs.itemDone(Step::Extracting, op.current, info->originalSize, -1);
        return goOnReply(op);
    case evAddFailed:
        op.currentOpen = false;
        obs.itemFailed(Step::Adding, displayName(fieldText(info->name)),
                       "left out: missing, unreadable, changed while read, or no method could store it");
        ++op.failures;
        return goOnReply(op);
    case evExtractFailed: {
        static const char* reasons[] = {"failed", "a file, folder or link is in the way, or the name is unusable",
                                        "its data is damaged (CRC-32 or size differs); nothing was written",
                                        "writing failed (disk full?)", "the archive could not be read"};
        // valueA 1 to 4 picks a reason; any other value falls back to index 0, so valueA 9 reports
        // "failed".
        const intptr_t reason = info->valueA >= 1 && info->valueA <= 4 ? info->valueA : 0;
        op.currentOpen = false;
        obs.itemFailed(Step::Extracting, displayName(fieldText(info->name)), reasons[reason]);
        ++op.failures;
        return goOnReply(op);
    }
    case evReplaceQuery:
        return askConflict(op, info, false);
    case evOverwriteQuery:
        return askConflict(op, info, true);
    case evTestItem:
        // valueA 0 means the item passed; continue is returned without checking for an
        // interruption.
        obs.tested(displayName(fieldText(info->name)), info->valueA == 0);
        return rcContinue;
    case evDeleteProgress:
        // Deletion progress passes -1 as the current value and valueB as the overall figure.
        obs.progress(-1, static_cast<int>(info->valueB));
        return goOnReply(op);
    case evDeleteStart:
    case evDeleteDone:
        return goOnReply(op);
    default:
        return rcContinue;
    }
}

namespace {

std::string methodName(const ArcFileItem& item) {
    static const char* names[] = {"Store", "LZMA", "Text", "Image", "Wave", "Deflate", "BWT"};
    // Anything but a file ('f') has no method; level 0 is Store whatever the method. Otherwise
    // method 1 at level 5 gives "LZMA:5", and method 9 gives "Method9:5".
    if (item.kind != 'f') return "";
    if (item.level == 0) return "Store";
    const std::string base = item.method < 7 ? names[item.method] : "Method" + std::to_string(item.method);
    return base + ":" + std::to_string(item.level);
}

}  // namespace

ArchiveEntry VqzListingEntry(const ArcFileItem& item) {
    ArchiveEntry e;
    e.storedName = fieldText(item.name);
    e.name = displayName(e.storedName);
    e.isFolder = item.kind != 'f';
    while (e.isFolder && !e.name.empty() && e.name.back() == '/') e.name.pop_back();
    e.size = item.originalSize;
    e.packedSize = item.packedSize;
    e.dosDateTime = item.dateTime;
    e.dateTime = DateTimeFromDos(item.dateTime);
    e.attributes = item.attributes;
    e.attributeText = AttributeText(atZip, item.attributes, kHostDos, '_');
    e.crc = item.crc;
    // Negative sizes are clamped to 0 before the ratio is taken.
    e.ratio = ArchiveRatio(uint64_t(std::max<int32_t>(item.originalSize, 0)),
                           uint64_t(std::max<int32_t>(item.packedSize, 0)));
    // Any nonzero reservedFlag marks the entry as encrypted.
    e.encrypted = item.reservedFlag != 0;
    e.method = methodName(item);
    return e;
}

namespace {

// Stored names and patterns keep the bytes they hold; only '/' becomes the format's '\' (GBK
// never uses the byte '/' inside a character).
std::vector<std::string> vqzPatterns(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    for (std::string p : patterns) {
        std::replace(p.begin(), p.end(), '/', '\\');
        out.push_back(p);
    }
    // No patterns selects every entry through "*.*", which is how extract({}) takes the whole
    // archive.
    if (out.empty()) out.push_back("*.*");
    return out;
}

class VqzSession final : public ArchiveSession {
public:
    using ArchiveSession::ArchiveSession;

    ArchiveKind kind() const override { return ArchiveKind::Vqz; }

    Result open() override {
        if (!archiveExists(path())) return missing(path());
        if (!HasVqzSignature(path())) return damaged(path());
        return {};
    }

    Capabilities capabilities() const override {
        Capabilities c;
        c.kind = ArchiveKind::Vqz;
        // encrypt is left false for Vqz archives.
        c.format = {.read = true, .test = true, .write = true, .comment = true, .packedSizes = true};
        c.extract = c.add = c.remove = true;
        return c;
    }

    Result list(ListingSink& sink, ListingSummary& summary) override {
        ArcFileList items;
        VqzInitArcFileList(&items);
        ArcInfo info{};
        const int32_t rc = VqzListAllFiles(path().c_str(), &items, &info, 0);
        if (rc == 0) {
            // The sink gets entries only when listing succeeded; otherwise the summary keeps its
            // defaults.
            for (const ArcFileItem* it = items.head; it; it = it->next) sink.entry(VqzListingEntry(*it));
            summary.hasComment = info.comment != nullptr;
            summary.comment = info.comment ? info.comment : "";
            summary.packedTotal = info.packedTotal;
            summary.originalTotal = info.originalTotal;
        }
        // The item list is freed before the code is examined, on every path.
        VqzDoneArcFileList(&items);
        // -2 means the file was not found; any other nonzero code is reported as damage.
        if (rc == -2) return missing(path());
        if (rc != 0) return damaged(path());
        return {};
    }

    Result readComment(std::string& text) override {
        struct Ignore : ListingSink {
            void entry(const ArchiveEntry&) override {}
        } ignore;
        ListingSummary summary;
        Result r = list(ignore, summary);
        // text is assigned even when listing failed.
        text = summary.comment;
        return r;
    }

    Result setComment(const std::string& text, SessionObserver& observer) override {
        // Checked before anything is read or asked; a NUL would cut short the C string handed to
        // the library.
        if (text.size() > VQZ_MAX_COMMENT)
            return {Outcome::Failed, "the comment is longer than " + std::to_string(VQZ_MAX_COMMENT) + " bytes"};
        if (text.find('\0') != std::string::npos) return {Outcome::Failed, "the comment holds a NUL byte"};
        std::string before;
        // Reading first makes a damaged archive fail before the read-only question.
        if (Result r = readComment(before); !r.ok()) return r;
        if (Result r = mayChange(path(), observer); !r.ok()) return r;
        if (VqzAddArchiveComment(path().c_str(), text.c_str(), 0) != 0)
            return {Outcome::Failed, "rewriting " + path() + " failed; the archive is unchanged"};
        std::string after;
        // Reading back and comparing catches a rewrite the library reports as done but that did
        // not store the text.
        if (Result r = readComment(after); !r.ok()) return r;
        if (after != text) return {Outcome::Failed, "rewriting " + path() + " failed; the archive is unchanged"};
        return {};
    }

    Result add(const std::vector<std::string>& items, const AddSettings& settings,
               SessionObserver& observer) override {
        std::vector<std::string> paths;
        for (const std::string& item : items) {
            // Names with * or ? go on as masks without the existence check; symlink_status lets a
            // dangling link count as present.
            const bool mask = item.find('*') != std::string::npos || item.find('?') != std::string::npos;
            std::error_code ec;
            if (!mask && !fs::exists(fs::symlink_status(item, ec))) return {Outcome::Failed, "cannot find " + item};
            // Absolute and without a trailing '/': the stored names then follow the path mode.
            std::string p = fs::absolute(fs::path(item), ec).lexically_normal().string();
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            paths.push_back(p);
        }
        // An existing archive is listed first so a damaged one fails before the read-only
        // question; a new archive needs neither.
        if (archiveExists(path())) {
            struct Ignore : ListingSink {
                void entry(const ArchiveEntry&) override {}
            } ignore;
            ListingSummary summary;
            if (Result r = list(ignore, summary); !r.ok()) return r;
            if (Result r = mayChange(path(), observer); !r.ok()) return r;
        }
        NameList sources(paths);
        if (!sources.ok()) return {Outcome::Failed, "out of memory"};
        AddOptions options{};
        options.level = settings.level;
        options.noRecurse = settings.recurse ? 0 : 1;
        options.pathMode = settings.pathMode;
        options.imageMode = settings.lossyImages ? 1 : 0;

        ActiveOperation op;
        op.onConflict = settings.onConflict;
        ScopedOperation scope(op, observer);
        const int32_t rc = VqzAddFiles(path().c_str(), sources.get(), &options, VqzCallback, 0);
        // Run after the library returns, so an item that started but never finished becomes a
        // counted failure.
        closeCurrent(op, "could not be stored");
        if (rc == 3) return damaged(path());
        // rc -1 is a cancel only when this side asked to stop; otherwise it falls to the write
        // failure.
        if (rc == -1 && op.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        if (rc != 0) return {Outcome::Failed, "writing " + path() + " failed; the archive is unchanged"};
        // The archive was written, but items left out still make the job Failed.
        if (op.failures > 0) return {Outcome::Failed, std::to_string(op.failures) + " item(s) could not be added"};
        return {};
    }

    Result extract(const std::vector<std::string>& patterns, const ExtractSettings& settings,
                   SessionObserver& observer) override {
        if (!archiveExists(path())) return missing(path());
        std::error_code ec;
        const std::string destination =
            fs::absolute(fs::path(settings.destination.empty() ? "." : settings.destination), ec)
                .lexically_normal()
                .string();
        // The path is copied into options.destFolder, so one over VQZ_MAX_NAME is refused first.
        if (destination.size() > VQZ_MAX_NAME) return {Outcome::Failed, "destination path is too long"};
        NameList selection(vqzPatterns(patterns));
        if (!selection.ok()) return {Outcome::Failed, "out of memory"};
        ExtractOptions options{};
        options.flatten = settings.flatten ? 1 : 0;
        options.overwriteMode = settings.onConflict == Choice::YesToAll  ? 1
                                : settings.onConflict == Choice::NoToAll ? 0
                                                                         : 2;
        std::memcpy(options.destFolder, destination.data(), destination.size());

        ActiveOperation op;
        op.onConflict = settings.onConflict;
        op.destination = destination;
        op.step = Step::Extracting;
        ScopedOperation scope(op, observer);
        const int32_t rc = VqzExtractFiles(path().c_str(), selection.get(), &options, VqzCallback, 0);
        closeCurrent(op, "could not be extracted");
        if (rc == 3) return damaged(path());
        if (rc == 4) return {Outcome::Failed, "destination " + destination + " is a file"};
        if (rc == 6) return {Outcome::Failed, "not enough free space in " + destination + "; nothing was extracted"};
        // Checked after the destination and space errors but before failures, so a stopped job
        // reports Cancelled even when items failed.
        if (op.cancelled) return {Outcome::Cancelled, "extraction stopped"};
        // rc 5 with no failure event still reports one: max(0, 1) gives "1 file(s)".
        if (op.failures > 0 || rc == 5)
            return {Outcome::Failed, std::to_string(std::max(op.failures, 1)) + " file(s) could not be extracted"};
        return {};
    }

    Result test(SessionObserver& observer, TestReport& report) override {
        if (!archiveExists(path())) return missing(path());
        ActiveOperation op;
        op.step = Step::Testing;
        ScopedOperation scope(op, observer);
        report.code = VqzTestFiles(path().c_str(), VqzCallback, 0);
        report.explanation = ExplainVqzTestCode(report.code);
        // Any nonzero code, an unknown one too, is ArchiveDamaged with the explanation as message.
        if (report.code != 0) return {Outcome::ArchiveDamaged, report.explanation};
        return {};
    }

    Result remove(const std::vector<std::string>& patterns, SessionObserver& observer) override {
        if (!archiveExists(path())) return missing(path());
        // VqzLib names the entries it keeps; the ones deleted are those the new archive lacks.
        Names before;
        // Listing first also makes a damaged archive fail before the read-only question.
        if (Result r = list(before, before.summary); !r.ok()) return r;
        if (Result r = mayChange(path(), observer); !r.ok()) return r;
        NameList selection(vqzPatterns(patterns));
        if (!selection.ok()) return {Outcome::Failed, "out of memory"};
        ActiveOperation op;
        op.step = Step::Deleting;
        ScopedOperation scope(op, observer);
        const int32_t rc = VqzDeleteFiles(path().c_str(), selection.get(), VqzCallback, 0);
        if (rc == 3) return damaged(path());
        if (rc != 0) return {Outcome::Failed, "writing " + path() + " failed; the archive is unchanged"};
        if (op.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        Names after;
        if (Result r = list(after, after.summary); !r.ok()) return r;
        for (const auto& [stored, shown] : before.inOrder)
            if (!after.stored.count(stored)) observer.itemDone(Step::Deleting, shown, -1, -1);
        return {};
    }

private:
    // The stored and shown names of every entry, in archive order.
    struct Names : ListingSink {
        std::vector<std::pair<std::string, std::string>> inOrder;
        // Lookup is by stored bytes, so entries whose display names come out the same are still
        // told apart.
        std::set<std::string> stored;
        // Gives list() the summary it needs to write into.
        ListingSummary summary;
        void entry(const ArchiveEntry& e) override {
            inOrder.emplace_back(e.storedName, e.name);
            stored.insert(e.storedName);
        }
    };
};

}  // namespace

bool HasVqzSignature(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char magic[5] = {};
    // The file must be longer than 21 bytes and hold the five signature bytes at offset 2; a
    // 7-byte file that has them still fails.
    const bool ok = ::fstat(fd, &st) == 0 && st.st_size > 21 && ::pread(fd, magic, 5, 2) == 5 &&
                    std::memcmp(magic, "-ICF-", 5) == 0;
    ::close(fd);
    return ok;
}

std::string ExplainVqzTestCode(int code) {
    switch (code) {
    case 0: return "everything is ok";
    case 1: return "not a Vqz archive (the signature is missing)";
    case 2: return "the archive's main header is damaged";
    case 3: return "the archive comment is damaged";
    case 4: return "a file header is damaged";
    case 5: return "a file's comment is damaged";
    case 6: return "a file's data is damaged (CRC-32 differs)";
    case 7: return "a folder header is damaged";
    case 8: return "a folder's comment is damaged";
    case 9: return "the archive cannot be opened or is truncated";
    case 10: return "a file's data does not decode to its recorded size";
    case 11: return "the archive does not end where its entries end (damage may hide entries)";
    // Codes outside 0 to 11 are named by number, e.g. "unknown result 12".
    default: return "unknown result " + std::to_string(code);
    }
}

std::unique_ptr<ArchiveSession> MakeVqzSession(const std::string& path) {
    return std::make_unique<VqzSession>(path);
}

}  // namespace norvane::session
