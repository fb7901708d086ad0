// The Vqz backend of norvane-cli: every operation goes through VqzLib's exports; this file only
// translates settings into the library's records and its events and result codes into the
// observer calls and outcomes of archive_backend.h.
#include "cli/vqz_backend.h"

#include "common/text_encoding.h"
#include "norvane/vqz.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace norvane::cli {
namespace {

namespace fs = std::filesystem;

// VqzLib runs one operation at a time per process and codecs raise progress without the user
// value, so the operation in flight is process-wide here as well.
struct ActiveOperation {
    OperationObserver* observer = nullptr;
    // The settings' answer for conflicts: YesToAll and NoToAll answer every query without asking,
    // anything else sends the query to the observer.
    Choice onConflict = Choice::Rename;
    // Set by an interruption or a Quit answer; it silences closeCurrent's failure and picks the
    // Cancelled outcome.
    bool cancelled = false;
    int failures = 0;
    std::string current;      // item started and not yet done
    bool currentOpen = false;
};
// Points at the operation in flight and is null between operations, when onEvent answers
// rcContinue to everything.
ActiveOperation* g_active = nullptr;

// The record's name field need not end in a NUL, so strnlen stops after VQZ_NAME_FIELD bytes.
std::string fieldText(const char* field) { return std::string(field, strnlen(field, VQZ_NAME_FIELD)); }

// Stored names use '\' and may be GBK; the front end gets UTF-8 with '/'.
std::string displayName(const std::string& stored) {
    // The conversion comes first: a GBK trail byte may equal '\', and replacing before converting
    // would break such a character.
    std::string name = archiveNameToUtf8(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool archiveExists(const std::string& archive) {
    struct stat st {};
    return ::stat(archive.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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
        // After the first failing add ok_ is false and && skips the remaining adds, so ok() tells
        // whether every name went in.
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
    // Publishes op to the callback for exactly the lifetime of this object; the destructor clears
    // g_active so events after the library call returns are ignored. op must be declared before
    // the scope so that it outlives it.
    ScopedOperation(ActiveOperation& op, OperationObserver& observer) {
        op.observer = &observer;
        g_active = &op;
    }
    ~ScopedOperation() { g_active = nullptr; }
    ScopedOperation(const ScopedOperation&) = delete;
    ScopedOperation& operator=(const ScopedOperation&) = delete;
};

// A reply that goes on unless the user interrupted; an interruption cancels the operation.
int32_t goOnReply(ActiveOperation& op) {
    // Every answered event polls the observer, so an interruption stops the library at its next
    // callback.
    if (op.observer->interrupted()) {
        op.cancelled = true;
        return rcStop;
    }
    return rcContinue;
}

// Maps the observer's answer to the library's reply codes; Quit and any value not listed cancel
// the operation.
int32_t replyFor(ActiveOperation& op, ConflictAnswer answer, ProgressInfo* info) {
    switch (answer.choice) {
    case Choice::Yes: return rcYes;
    case Choice::YesToAll: return rcYesToAll;
    case Choice::NoToAll: return rcNoToAll;
    case Choice::No: return rcNo;
    case Choice::Rename:
        // The library writes the entry under the name left in the record (bounded by the field).
        if (answer.newName.empty() || answer.newName.size() > VQZ_MAX_NAME) return rcNo;
        // Zeroing the whole field first leaves no tail of the old name and ends the new one with a
        // NUL.
        std::memset(info->name, 0, sizeof info->name);
        std::memcpy(info->name, answer.newName.data(), answer.newName.size());
        return rcYes;
    case Choice::Quit: break;
    }
    op.cancelled = true;
    return rcStop;
}

int32_t askConflict(ActiveOperation& op, ProgressInfo* info, bool extracting) {
    // Standing answers from the settings are given without asking.
    if (op.onConflict == Choice::YesToAll) return rcYesToAll;
    if (op.onConflict == Choice::NoToAll) return rcNoToAll;
    // The two facts records swap roles: when extracting, valueB is the file on disk and valueA the
    // archive's entry; when adding, the other way round. A null record leaves the Conflict's own
    // defaults.
    const auto* existing = reinterpret_cast<const FileFacts*>(extracting ? info->valueB : info->valueA);
    const auto* incoming = reinterpret_cast<const FileFacts*>(extracting ? info->valueA : info->valueB);
    Conflict c;
    c.extracting = extracting;
    // Only names in replace queries (while adding) go through displayName; extract queries show
    // the field as it is.
    c.name = extracting ? fieldText(info->name) : displayName(fieldText(info->name));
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
    // Not counted once the operation is cancelled, since the item was stopped rather than refused.
    if (op.currentOpen && !op.cancelled) {
        op.observer->itemFailed(op.current, reason);
        ++op.failures;
    }
    op.currentOpen = false;
}

// The one callback for every operation; its user value is ignored and g_active used instead.
// Unknown events, and any event outside an operation or without a record, get rcContinue.
int32_t NORVANE_STDCALL onEvent(intptr_t, ProgressInfo* info) {
    if (!g_active || !info) return rcContinue;
    ActiveOperation& op = *g_active;
    OperationObserver& obs = *op.observer;
    switch (info->event) {
    case evProgress:
    case evDeleteProgress:
        obs.progress(static_cast<int>(info->valueA), static_cast<int>(info->valueB));
        return goOnReply(op);
    case evScan:
        obs.itemStarted("scanning", displayName(fieldText(info->name)));
        return goOnReply(op);
    case evAddStart:
    case evExtractStart:
        // A new start while the last item is still open means that item never reported done, so it
        // counts as failed.
        closeCurrent(op, "could not be written");
        op.current = displayName(fieldText(info->name));
        op.currentOpen = true;
        obs.itemStarted(info->event == evAddStart ? "adding" : "extracting", op.current);
        return goOnReply(op);
    case evAddDone:
        op.currentOpen = false;
        // Add events carry the stored name; extract-done reuses the name from its start event and
        // passes -1 as the packed size.
        obs.itemDone(displayName(fieldText(info->name)), info->originalSize, info->packedSize);
        return goOnReply(op);
    case evExtractDone:
        op.currentOpen = false;
        obs.itemDone(op.current, info->originalSize, -1);
        return goOnReply(op);
    case evAddFailed:
        op.currentOpen = false;
        obs.itemFailed(displayName(fieldText(info->name)), "no method could store it");
        ++op.failures;
        return goOnReply(op);
    case evExtractFailed: {
        static const char* reasons[] = {"failed", "a file, folder or link is in the way, or the name is unusable",
                                        "its data is damaged (CRC-32 or size differs); nothing was written",
                                        "writing failed (disk full?)", "the archive could not be read"};
        // Codes 1 to 4 pick their own text and anything else the generic one; for example valueA 7
        // gives index 0, "failed".
        const intptr_t reason = info->valueA >= 1 && info->valueA <= 4 ? info->valueA : 0;
        op.currentOpen = false;
        obs.itemFailed(displayName(fieldText(info->name)), reasons[reason]);
        ++op.failures;
        return goOnReply(op);
    }
    case evReplaceQuery:
        return askConflict(op, info, false);
    case evOverwriteQuery:
        return askConflict(op, info, true);
    case evTestItem:
        // valueA 0 means the item passed; unlike most events, this one does not poll for an
        // interruption.
        obs.tested(displayName(fieldText(info->name)), info->valueA == 0);
        return rcContinue;
    case evDeleteStart:
    case evDeleteDone:
        return goOnReply(op);
    default:
        return rcContinue;
    }
}

std::string methodName(const ArcFileItem& item) {
    // Non-files get no method, level 0 is always "Store", methods 0 to 6 take their name and
    // others "Method" with their number, each followed by the level. Example: method 1 at level 5
    // gives "LZMA:5", method 9 at level 2 "Method9:2".
    static const char* names[] = {"Store", "LZMA", "Text", "Image", "Wave", "Deflate", "BWT"};
    if (item.kind != 'f') return "";
    if (item.level == 0) return "Store";
    const std::string base = item.method < 7 ? names[item.method] : "Method" + std::to_string(item.method);
    return base + ":" + std::to_string(item.level);
}

class VqzBackend : public ArchiveBackend {
public:
    // Entries are appended to listing; the library's list is freed on every path before rc is
    // mapped: -2 is a missing archive, any other nonzero value a damaged one.
    Result list(const std::string& archive, ArchiveListing& listing) override {
        ArcFileList items;
        VqzInitArcFileList(&items);
        ArcInfo info{};
        const int32_t rc = VqzListAllFiles(archive.c_str(), &items, &info, 0);
        if (rc == 0) {
            for (const ArcFileItem* it = items.head; it; it = it->next) {
                ArchiveEntry e;
                e.name = displayName(fieldText(it->name));
                e.isFolder = it->kind != 'f';
                e.size = it->originalSize;
                e.packedSize = it->packedSize;
                e.dosDateTime = it->dateTime;
                e.attributes = it->attributes;
                e.crc = it->crc;
                e.method = methodName(*it);
                listing.entries.push_back(std::move(e));
            }
            listing.comment = info.comment ? info.comment : "";
            listing.packedTotal = info.packedTotal;
            listing.originalTotal = info.originalTotal;
        }
        VqzDoneArcFileList(&items);
        if (rc == -2) return missing(archive);
        if (rc != 0) return damaged(archive);
        return {};
    }

    Result add(const std::string& archive, const std::vector<std::string>& items,
               const AddSettings& settings, OperationObserver& observer) override {
        std::vector<std::string> paths;
        for (const std::string& item : items) {
            // Items holding '*' or '?' are masks and pass unchecked; any other item must exist, a
            // dangling link included, or the whole add stops before anything is written.
            const bool mask = item.find('*') != std::string::npos || item.find('?') != std::string::npos;
            std::error_code ec;
            if (!mask && !fs::exists(fs::symlink_status(item, ec)))
                return {Outcome::Failed, "cannot find " + item};
            // Absolute and without a trailing '/': the stored names then follow the path mode.
            std::string path = fs::absolute(fs::path(item), ec).lexically_normal().string();
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            paths.push_back(path);
        }
        // An existing archive is listed first so one that is damaged or not Vqz is refused before
        // the library writes to it.
        if (archiveExists(archive)) {
            ArchiveListing existing;
            if (Result r = list(archive, existing); r.outcome != Outcome::Ok) return r;
        }
        NameList list(paths);
        if (!list.ok()) return {Outcome::Failed, "out of memory"};
        AddOptions options{};
        options.level = settings.level;
        // The library takes the inverse: 1 means do not recurse.
        options.noRecurse = settings.recurse ? 0 : 1;
        options.pathMode = settings.pathMode;
        options.imageMode = settings.lossyImages ? 1 : 0;

        ActiveOperation op;
        op.onConflict = settings.onConflict;
        ScopedOperation scope(op, observer);
        const int32_t rc = VqzAddFiles(archive.c_str(), list.get(), &options, onEvent, 0);
        // Runs after the library returns so the last item, started but never finished, is still
        // counted.
        closeCurrent(op, "could not be stored");
        // 3 is a damaged archive; -1 with the cancelled flag is a cancel; any other nonzero code,
        // -1 without the flag included, is a failed write. Per-item failures turn success into
        // Failed with their count.
        if (rc == 3) return damaged(archive);
        if (rc == -1 && op.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        if (rc != 0) return {Outcome::Failed, "writing " + archive + " failed; the archive is unchanged"};
        if (op.failures > 0)
            return {Outcome::Failed, std::to_string(op.failures) + " item(s) could not be added"};
        return {};
    }

    Result extract(const std::string& archive, const std::vector<std::string>& patterns,
                   const ExtractSettings& settings, OperationObserver& observer) override {
        if (!archiveExists(archive)) return missing(archive);
        std::error_code ec;
        // An empty destination means the current folder; it is made absolute and normalised, then
        // checked against VQZ_MAX_NAME before being copied into options.destFolder, which
        // options{} zero-fills.
        const std::string destination =
            fs::absolute(fs::path(settings.destination.empty() ? "." : settings.destination), ec)
                .lexically_normal()
                .string();
        if (destination.size() > VQZ_MAX_NAME) return {Outcome::Failed, "destination path is too long"};
        NameList list(vqzPatterns(patterns));
        if (!list.ok()) return {Outcome::Failed, "out of memory"};
        ExtractOptions options{};
        options.flatten = settings.flatten ? 1 : 0;
        // YesToAll maps to mode 1, NoToAll to 0, and any other choice to 2.
        options.overwriteMode = settings.onConflict == Choice::YesToAll ? 1
                                : settings.onConflict == Choice::NoToAll ? 0
                                                                          : 2;
        std::memcpy(options.destFolder, destination.data(), destination.size());

        ActiveOperation op;
        op.onConflict = settings.onConflict;
        ScopedOperation scope(op, observer);
        const int32_t rc = VqzExtractFiles(archive.c_str(), list.get(), &options, onEvent, 0);
        closeCurrent(op, "could not be extracted");
        if (rc == 3) return damaged(archive);
        // Codes 4 and 6 stop with their own message, then a cancellation wins over failures. Code
        // 5 counts as failed even when no item reported it: with 0 failures, max gives "1
        // file(s)".
        if (rc == 4) return {Outcome::Failed, "destination " + destination + " is a file"};
        if (rc == 6) return {Outcome::Failed, "not enough free space in " + destination + "; nothing was extracted"};
        if (op.cancelled) return {Outcome::Cancelled, "extraction stopped"};
        if (op.failures > 0 || rc == 5)
            return {Outcome::Failed, std::to_string(std::max(op.failures, 1)) + " file(s) could not be extracted"};
        return {};
    }

    Result test(const std::string& archive, OperationObserver& observer, TestReport& report) override {
        if (!archiveExists(archive)) return missing(archive);
        ActiveOperation op;
        ScopedOperation scope(op, observer);
        // The raw library code goes into report with its text; any nonzero code is reported as
        // damage.
        report.code = VqzTestFiles(archive.c_str(), onEvent, 0);
        report.explanation = explainTestCode(report.code);
        if (report.code != 0) return {Outcome::ArchiveDamaged, report.explanation};
        return {};
    }

    Result remove(const std::string& archive, const std::vector<std::string>& patterns,
                  OperationObserver& observer) override {
        if (!archiveExists(archive)) return missing(archive);
        NameList list(vqzPatterns(patterns));
        if (!list.ok()) return {Outcome::Failed, "out of memory"};
        ActiveOperation op;
        ScopedOperation scope(op, observer);
        // The code is checked before the cancelled flag, so a cancel shows as Cancelled only when
        // the library returned 0.
        const int32_t rc = VqzDeleteFiles(archive.c_str(), list.get(), onEvent, 0);
        if (rc == 3) return damaged(archive);
        if (rc != 0) return {Outcome::Failed, "writing " + archive + " failed; the archive is unchanged"};
        if (op.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        return {};
    }

    Result setComment(const std::string& archive, const std::string& text) override {
        // Length and NUL are checked first because c_str() would cut the text at a NUL. The
        // archive is listed before, to refuse a missing or damaged one, and after, to confirm the
        // stored comment equals text.
        if (text.size() > VQZ_MAX_COMMENT)
            return {Outcome::Failed, "the comment is longer than " + std::to_string(VQZ_MAX_COMMENT) + " bytes"};
        if (text.find('\0') != std::string::npos) return {Outcome::Failed, "the comment holds a NUL byte"};
        ArchiveListing before;
        if (Result r = list(archive, before); r.outcome != Outcome::Ok) return r;
        if (VqzAddArchiveComment(archive.c_str(), text.c_str(), 0) != 0)
            return {Outcome::Failed, "rewriting " + archive + " failed; the archive is unchanged"};
        ArchiveListing after;
        if (Result r = list(archive, after); r.outcome != Outcome::Ok) return r;
        if (after.comment != text) return {Outcome::Failed, "rewriting " + archive + " failed; the archive is unchanged"};
        return {};
    }

private:
    // The front end's '/' becomes the '\' of stored names, and an empty list becomes the single
    // mask "*.*".
    static std::vector<std::string> vqzPatterns(const std::vector<std::string>& patterns) {
        std::vector<std::string> out;
        for (std::string p : patterns) {
            std::replace(p.begin(), p.end(), '/', '\\');
            out.push_back(p);
        }
        if (out.empty()) out.push_back("*.*");
        return out;
    }
};

}  // namespace

// Codes outside 0 to 11 are shown with their number.
std::string explainTestCode(int code) {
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
    default: return "unknown result " + std::to_string(code);
    }
}

std::unique_ptr<ArchiveBackend> makeVqzBackend() { return std::make_unique<VqzBackend>(); }

}  // namespace norvane::cli
