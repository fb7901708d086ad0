// The engine session: TZipTV lists, the extractor the format rows name extracts, TZipCheck
// tests, and the writer the rows name adds and deletes; the ZIP writer reads and replaces the
// archive comment. Component events become the observer's calls, their questions the observer's.
#include "session/engine_session.h"

#include "common/dos_time.h"
#include "engine/components/comp_gzip.h"
#include "engine/components/comp_zip.h"
#include "engine/components/compressors.h"
#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"
#include "engine/crypto/secure_clear.h"
#include "session/rename_target.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace norvane::session {
namespace {

namespace fs = std::filesystem;

// Wrong passwords typed for one archive before the session stops asking.
constexpr int kPasswordAnswersPerArchive = 3;

// Only a regular file counts. A folder, a missing path or a stat error all give false.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Windows attributes of an entry; Unix mode bits (RAR and ACE from Unix) are turned into them.
uint32_t windowsAttributesOf(const TArcEntry& e, const std::string& text) {
    // Any attribute text that is not ten letters long means the low 16 bits already are Windows
    // attributes. A ten-letter text marks a Unix mode: folders get 0x10 and files 0x20. Read-only
    // (0x01) is added when the owner-write bit 0x80 is clear. For example, mode 0444 gives 0x21
    // and mode 0644 gives 0x20.
    if (text.size() != 10) return e.ExternalAttr & 0xFFFF;
    uint32_t a = e.IsDirectory ? 0x10 : 0x20;
    if (!(e.ExternalAttr & 0x80)) a |= 0x01;
    return a;
}

ArchiveEntry entryOf(const TArcComponent& lister) {
    const TArcEntry& e = lister.CurrentEntry();
    ArchiveEntry out;
    // storedName keeps the engine's name untouched, '\' included, because jobs select by it. Only
    // name is converted to '/'.
    out.storedName = e.FileName;
    out.name = e.FileName;
    std::replace(out.name.begin(), out.name.end(), '\\', '/');
    out.isFolder = e.IsDirectory;
    while (out.isFolder && !out.name.empty() && out.name.back() == '/') out.name.pop_back();
    out.size = static_cast<int64_t>(e.UnpackedSize);
    out.packedSize = static_cast<int64_t>(e.PackedSize);
    out.dateTime = e.DateTime;
    out.dosDateTime = DosFromDateTime(e.DateTime);
    out.attributeText = lister.AttributeString('_');
    out.attributes = windowsAttributesOf(e, out.attributeText);
    out.crc = e.CRC;
    out.ratio = e.Ratio();
    out.encrypted = e.Encrypted;
    out.method = e.MethodName;
    return out;
}

// A pattern without wildcards names an entry or a folder; for a folder it takes what is below.
std::vector<std::string> enginePatterns(const std::vector<std::string>& patterns) {
    if (patterns.empty()) return {"*.*"};
    std::vector<std::string> out;
    for (std::string p : patterns) {
        while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
        out.push_back(p);
        if (p.find_first_of("*?") == std::string::npos) out.push_back(p + "/*.*");
    }
    return out;
}

// Uses the engine's text for the code, or "error N" when it has none. Any extended detail is
// appended in parentheses.
std::string errorText(int code, const std::string& extended) {
    const char* text = EngineErrorText(code);
    std::string s = text ? text : "error " + std::to_string(code);
    if (!extended.empty()) s += " (" + extended + ")";
    return s;
}

// The extensions of the archives the engine makes, for messages (".zip, .jar, .tar, .gz").
std::string writtenExtensions() {
    // Lists each format role that has an extension for new archives and a writer class this build
    // can construct. NewCompressor is called once per role just to find out whether the writer can
    // be built.
    std::string list;
    for (const engine::FormatHandler* row : engine::AllFormats())
        for (const engine::TypeRole& role : row->types)
            if (role.newArchiveExt && role.writer != engine::WriterClass::None && NewCompressor(role.writer))
                list += (list.empty() ? "" : ", ") + std::string(role.newArchiveExt);
    return list;
}

Result missing(const std::string& archive) { return {Outcome::ArchiveMissing, "cannot find archive " + archive}; }
Result notAnArchive(const std::string& archive) {
    return {Outcome::ArchiveDamaged, archive + " is not an archive Norvane reads"};
}

// The running job's bookkeeping, shared by the event handlers.
struct Tally {
    int failures = 0;        // entries that failed
    int archiveErrors = 0;   // errors of the archive itself (a damaged header, a failed write)
    bool cancelled = false;
    int firstCode = 0;
    // Counted through errInvalidPassword. Once it reaches kPasswordAnswersPerArchive,
    // runExtractor's password handler stops asking.
    int wrongPasswords = 0;   // typed answers the archive refused
    bool passwordDeclined = false;
};

class EngineSession final : public ArchiveSession {
public:
    using ArchiveSession::ArchiveSession;

    ArchiveKind kind() const override { return ArchiveKind::Engine; }

    Result open() override {
        // type_ is reset first, so a missing file or an unknown type leaves atNA for
        // capabilities().
        type_ = atNA;
        if (!exists(path())) return missing(path());
        TZipTV probe;
        probe.SetArchiveFile(path());
        type_ = probe.ArcType();
        if (!IsArchiveType(type_)) return notAnArchive(path());
        return {};
    }

    // Reflects the type detected by the last open() or list(). Before either, it is atNA.
    Capabilities capabilities() const override { return EngineCapabilities(type_); }

    Result list(ListingSink& sink, ListingSummary& summary) override {
        if (!exists(path())) return missing(path());
        TZipTV tv;
        // "*.*" with recursion and empty folders shown lists every entry of the archive.
        tv.FileSpec = {"*.*"};
        tv.ShowEmptyDirs = true;
        tv.RecurseDirs = true;
        tv.TranslateOemChar = true;
        tv.NameEncoding = nameEncoding();
        tv.SetArchiveFile(path());
        // Listing also records the detected type, so capabilities() works after list() without a
        // separate open().
        type_ = tv.ArcType();
        if (!IsArchiveType(type_)) return notAnArchive(path());
        std::string error;
        // Only the first error is kept for the message. Later errors are ignored.
        tv.OnError = [&](TArcComponent&, const std::string&, const std::string& x, const std::string&, int code) {
            if (error.empty()) error = errorText(code, x);
        };
        // A damaged header is noted in the summary, and the listing carries on with what can still
        // be read.
        tv.OnCorruptZipHeader = [&summary](TArcComponent&, THeaderTypeState, bool& cancel) {
            summary.damagedHeaders = true;
            cancel = false;
        };
        // Volume and disk questions go to a NullObserver. It overrides nothing, so listing gets
        // the SessionObserver's default answers.
        NullObserver quiet;
        askVolumesAndDisks(tv, quiet);
        // The summary totals are added to, not reset, so the caller should pass a fresh summary.
        // Each entry goes to the sink as soon as it is read.
        tv.OnRead = [&](TArcComponent& s, int, int) {
            ArchiveEntry e = entryOf(s);
            summary.packedTotal += e.packedSize;
            summary.originalTotal += e.size;
            sink.entry(e);
        };
        // A negative count means the listing failed. Comment and name encoding are read from the
        // lister after it ran.
        const int count = tv.Activate();
        summary.nameEncoding = tv.ArchiveNameEncoding();
        summary.comment = tv.ZipComment();
        // A comment the window offers: one the ZIP directory points at inside the file.
        const engine::FormatHandler* row = engine::HandlerForType(type_);
        // A comment is offered only when the format supports comments, the comment buffer is
        // non-empty, and its offset lies inside the file (above 0 and below the archive size).
        summary.hasComment = row && row->caps.comment && tv.ZipCmntBufSize() > 0 && tv.ZipCmntOffset() > 0 &&
                             tv.ZipCmntOffset() < tv.ArchiveSize();
        if (count < 0 || !error.empty())
            return {Outcome::ArchiveDamaged, path() + ": " + (error.empty() ? "cannot be read" : error)};
        return {};
    }

    Result readComment(std::string& text) override {
        // The text is cleared first, so it stays empty on every failure. A format without comments
        // returns Ok with no text.
        text.clear();
        if (Result r = open(); !r.ok()) return r;
        if (!commentable()) return {};
        TZip zip;
        std::string error;
        collectError(zip, error);
        zip.SetArchiveFile(path());
        if (!zip.GetZipComment(text)) return {Outcome::ArchiveDamaged, path() + ": " + error};
        return {};
    }

    Result setComment(const std::string& text, SessionObserver& observer) override {
        if (Result r = open(); !r.ok()) return r;
        if (!commentable()) return {Outcome::Failed, "only ZIP and JAR archives carry a comment"};
        TZip zip;
        std::string error;
        collectError(zip, error);
        // A read-only archive is written only if the observer agrees.
        zip.OnNonWriteableArchive = [&](TArcComponent&, const std::string& archive, bool& write) {
            write = observer.askWriteReadOnly(archive);
        };
        zip.SetArchiveFile(path());
        if (!zip.SetZipComment(text)) return {Outcome::Failed, path() + ": " + error};
        return {};
    }

    Result add(const std::vector<std::string>& items, const AddSettings& settings,
               SessionObserver& observer) override {
        std::unique_ptr<TCompBase> writer;
        // When dialog settings are present they configure the writer completely, and the level,
        // path mode and recursion settings go unused.
        const EngineWriterSettings* dialog = settings.engineWriter ? &*settings.engineWriter : nullptr;
        if (Result r = writerFor(writer, false, dialog ? dialog->writer : engine::WriterClass::None); !r.ok())
            return r;
        if (dialog) {
            configure(*writer, *dialog);
        } else {
            // Level 0 stores. Other levels keep the writer's default method and only choose the
            // Deflate strength: 1 fast, 2 normal, and 3 extra.
            writer->Switch = swAdd;
            writer->CompressMethod = settings.level == 0 ? cmStore : writer->CompressMethod;
            writer->DeflateType = settings.level == 1 ? dtDeflateF : settings.level == 2 ? dtDeflateN : dtDeflateX;
            // Mode 2 keeps the name of a folder that is added (docs/a.txt for "docs"), as Vqz does.
            writer->StoredDirNames = settings.pathMode == 1   ? sdNone
                                     : settings.pathMode == 3 ? sdAbsoluteNoDrv
                                                              : sdRelativeStoreStart;
            writer->RecurseDirs = settings.recurse;
            writer->StoreEmptySubDirs = true;
            writer->IncludeHiddenDirs = true;
            writer->Attributes = {fsZeroAttr, fsReadOnly, fsHidden, fsArchive, fsCompressed, fsEncrypted};
        }
        // The password is set even when it is empty.
        writer->SetPassword(password());
        for (const std::string& item : items) {
            std::error_code ec;
            // Each item becomes an absolute, normalized path. A folder's spec gets a trailing '/'.
            std::string p = fs::absolute(item, ec).lexically_normal().string();
            if (fs::is_directory(p, ec) && p.back() != '/') p += '/';
            writer->FileSpec.push_back(p);
        }
        writer->OnRecurseDir = [&](TArcComponent&, const std::string& folder) {
            observer.itemStarted(Step::Scanning, folder);
        };
        // Two new files under one name: the later one is renamed, skipped, or every later one is
        // skipped (NoToAll), as the observer answers.
        bool skipAllDuplicates = false;
        // rename starts false, so every early return means the duplicate is skipped. After one
        // NoToAll answer, all later duplicates are skipped without asking.
        writer->OnRenameDupeFile = [&](TArcComponent&, const std::string& name, std::string& newName, bool& rename) {
            rename = false;
            if (skipAllDuplicates) return;
            const ConflictAnswer a = observer.askDuplicate(name);
            if (a.choice == Choice::NoToAll) skipAllDuplicates = true;
            if (a.choice != Choice::Rename || a.newName.empty()) return;
            newName = a.newName;
            rename = true;
        };
        // A local copy, changed by answer(), so a to-all reply holds for the rest of this job.
        Choice policy = settings.onConflict;
        TCompBase& w = *writer;
        writer->OnReplaceFile = [&](TArcComponent&, const std::string& name, const std::string&, TDateTime date,
                                    TDateTime newDate, int64_t size, int64_t newSize, int, int, bool& replace) {
            Conflict c;
            c.name = name;
            c.existingSize = size;
            c.incomingSize = newSize;
            c.existingTime = DosFromDateTime(date);
            c.incomingTime = DosFromDateTime(newDate);
            replace = answer(policy, observer, c, nullptr, w);
        };
        // Only gzip writers get this handler.
        if (auto* gz = dynamic_cast<TGZip*>(writer.get())) {
            // gzip holds one file: writing it over an existing one replaces what it held.
            gz->ConfirmOverwrites = true;
            gz->OnFileExists = [&](TArcComponent& s, const std::string& file, TDateTime date, TOverwriteMode& mode) {
                // A failed stat leaves st zeroed, so the existing size is reported as 0.
                struct ::stat st {};
                ::stat(file.c_str(), &st);
                Conflict c;
                c.name = file;
                c.existingPath = file;
                c.existingSize = st.st_size;
                c.existingTime = DosFromDateTime(date);
                const TArcEntry& incoming = s.CurrentEntry();  // the file that would replace it
                c.incomingSize = static_cast<int64_t>(incoming.UnpackedSize);
                c.incomingTime = DosFromDateTime(incoming.DateTime);
                mode = answer(policy, observer, c, nullptr, w) ? omOverwrite : omSkip;
            };
        }
        return runWriter(*writer, observer, Step::Adding, "item(s) could not be added");
    }

    Result extract(const std::vector<std::string>& patterns, const ExtractSettings& settings,
                   SessionObserver& observer) override {
        if (!exists(path())) return missing(path());
        // An empty destination means the current folder. A destination that exists as a file is
        // rejected before the archive is opened.
        const std::string destination = settings.destination.empty() ? "." : settings.destination;
        std::error_code ec;
        if (fs::exists(destination, ec) && !fs::is_directory(destination, ec))
            return {Outcome::Failed, "destination " + destination + " is a file"};
        if (Result r = open(); !r.ok()) return r;
        // The extractor is chosen by the type open() detected. No extractor for that type means
        // the archive is reported as damaged.
        std::unique_ptr<TUnBase> x = NewExtractorFor(type_);
        if (!x) return {Outcome::ArchiveDamaged, path() + ": Norvane reads " + ArchiveTypeName(type_) +
                                                     " archives but does not extract them"};
        if (auto* gz = dynamic_cast<TUnGZip*>(x.get()))
            gz->OnNestedTarFile = [unpack = settings.unpackNestedTar](TArcComponent&, const std::string&,
                                                                      bool& doUnTar) { doUnTar = unpack; };
        x->ExtractDir = destination;
        x->UseStoredDirs = !settings.flatten;
        x->FileSpec = enginePatterns(patterns);
        Choice policy = settings.onConflict;
        // YesToAll overwrites without asking and NoToAll skips without asking. Any other policy
        // asks through OnFileExists.
        x->OverwriteMode = policy == Choice::YesToAll ? omOverwrite : omSkip;
        x->ConfirmOverwrites = policy != Choice::YesToAll && policy != Choice::NoToAll;
        x->OnFileExists = [&, dest = destination](TArcComponent& s, const std::string& file, std::string& newName,
                                                   TOverwriteMode& mode) {
            struct ::stat st {};
            ::stat(file.c_str(), &st);
            const TArcEntry& e = s.CurrentEntry();
            Conflict c;
            c.extracting = true;
            // The name is shown relative to the destination, for example "sub/a.txt" rather than
            // the full path.
            c.name = fs::path(file).lexically_relative(dest).string();
            c.existingPath = file;
            c.existingSize = st.st_size;
            c.incomingSize = static_cast<int64_t>(e.UnpackedSize);
            c.existingTime = dosDateTimeFromUnix(st.st_mtime);
            c.incomingTime = DosFromDateTime(e.DateTime);
            std::string renamed;
            mode = answer(policy, observer, c, &renamed, s) ? omOverwrite : omSkip;
            // newName changes only when the user chose Rename and RenameTarget produced a name.
            if (!renamed.empty()) newName = renamed;
        };
        return runExtractor(*x, observer, Step::Extracting, "file(s) could not be extracted");
    }

    Result test(SessionObserver& observer, TestReport& report) override {
        if (!exists(path())) return missing(path());
        if (Result r = open(); !r.ok()) return r;
        TZipCheck check;
        check.OnStatus = [&](TArcComponent&, const std::string& name, bool pass) { observer.tested(name, pass); };
        Result r = runExtractor(check, observer, Step::Testing, "entries failed the test");
        // The code is 0 on success. Otherwise it is the first code recorded, or errCrcCheck when
        // no code was recorded.
        report.code = r.ok() ? 0 : tally_.firstCode ? tally_.firstCode : errCrcCheck;
        report.explanation = r.ok() ? "every entry passed" : errorText(report.code, {});
        // A test that fails means the archive is damaged. A cancelled test keeps the Cancelled
        // outcome.
        if (r.outcome == Outcome::Failed) r.outcome = Outcome::ArchiveDamaged;
        return r;
    }

    Result remove(const std::vector<std::string>& patterns, SessionObserver& observer) override {
        if (!exists(path())) return missing(path());
        std::unique_ptr<TCompBase> writer;
        // deleting set to true rejects writers that cannot update an existing archive, such as
        // one-file formats.
        if (Result r = writerFor(writer, true); !r.ok()) return r;
        writer->Switch = swDelete;
        writer->FileSpec = enginePatterns(patterns);
        writer->StoreEmptySubDirs = true;
        return runWriter(*writer, observer, Step::Deleting, "entries could not be deleted");
    }

private:
    // Overrides nothing, so every question gets the SessionObserver's default answer.
    struct NullObserver : SessionObserver {};

    bool commentable() const {
        const engine::FormatHandler* row = engine::HandlerForType(type_);
        return row && row->caps.comment;
    }

    // Keeps only the first error. The captured string must outlive the component's calls, which
    // holds because both live in the same function.
    static void collectError(TArcComponent& c, std::string& error) {
        c.OnError = [&error](TArcComponent&, const std::string&, const std::string& x, const std::string&, int code) {
            if (error.empty()) error = errorText(code, x);
        };
    }

    // The method, Deflate type and temporary folder are set only when the dialog gave them.
    // Otherwise the writer keeps its own defaults.
    static void configure(TCompBase& w, const EngineWriterSettings& s) {
        w.Switch = s.mode;
        w.DateAttribute = s.dateAttribute;
        w.StoredDirNames = s.storedDirNames;
        w.DefaultDir = s.defaultDir;
        w.RecurseDirs = s.recurse;
        w.StoreEmptySubDirs = s.storeEmptySubDirs;
        w.IncludeHiddenDirs = s.includeHiddenDirs;
        w.EncryptHeaders = s.encryptHeaders;
        w.Attributes = s.attributes;
        if (s.method) w.CompressMethod = *s.method;
        if (s.deflateType) w.DeflateType = *s.deflateType;
        w.StoreFilesOfType = s.storeFilesOfType;
        if (!s.tempDir.empty()) w.TempDir = s.tempDir;
    }

    // The writer for an existing archive's type, or for a new one's name. An existing file must
    // be an archive the engine changes before anything is written into it.
    // newWriter: the writer a new archive gets (None: the one its extension names).
    Result writerFor(std::unique_ptr<TCompBase>& writer, bool deleting,
                     engine::WriterClass newWriter = engine::WriterClass::None) {
        // An existing file is opened first, and the writer matches its detected type. For a new
        // archive, the dialog's writer class wins over the one the extension names.
        if (exists(path())) {
            if (Result r = open(); !r.ok()) return r;
            writer = NewCompressorFor(type_);
        } else if (newWriter != engine::WriterClass::None) {
            writer = NewCompressor(newWriter);
        } else {
            writer = NewCompressorForNewArchive(path());
        }
        if (!writer) return {Outcome::Failed, "Norvane cannot write " + path() + " (it writes " + writtenExtensions() + ")"};
        if (deleting && !writer->UpdatesExistingArchive())
            return {Outcome::Failed, "Norvane cannot delete entries from " + path() + " (it holds one file)"};
        // The writer finds existing entries by the names the listing showed.
        writer->NameEncoding = nameEncoding();
        writer->SetArchiveFile(path());
        return {};
    }

    // One conflict question under the -y/-n policy. renamed (extracting only) receives the new
    // full name, beside the existing file.
    bool answer(Choice& policy, SessionObserver& observer, const Conflict& conflict, std::string* renamed,
                TArcComponent& component) {
        // A to-all policy answers without asking. The answers YesToAll and NoToAll set the policy
        // for the remaining conflicts of the job.
        if (policy == Choice::YesToAll) return true;
        if (policy == Choice::NoToAll) return false;
        const ConflictAnswer a = observer.askConflict(conflict);
        switch (a.choice) {
            case Choice::Yes: return true;
            case Choice::YesToAll: policy = Choice::YesToAll; return true;
            case Choice::NoToAll: policy = Choice::NoToAll; return false;
            case Choice::Rename:
                // Renaming is possible only when the caller passed renamed, which only extraction
                // does. An empty RenameTarget result means the file is skipped.
                if (!renamed) return false;
                *renamed = RenameTarget(conflict.existingPath, a.newName);
                return !renamed->empty();
            case Choice::Quit:
                // Quit marks the job cancelled and stops the component. The current file is not
                // written.
                tally_.cancelled = true;
                component.Cancel();
                return false;
            case Choice::No: return false;
        }
        return false;
    }

    // A missing volume and the disks of a spanned set are the observer's questions.
    template <typename Component>
    static void askVolumesAndDisks(Component& c, SessionObserver& observer) {
        // Each handler sets cancel to the opposite of the observer's answer: a true answer means
        // go on.
        c.OnNextVolume = [&observer](TArcComponent&, std::string& volume, const std::string&, bool present,
                                     bool& cancel) { cancel = !observer.askNextVolume(volume, present); };
        c.OnGetZipFirstDisk = [&observer](TArcComponent&, bool& cancel) {
            cancel = !observer.askDisk(DiskRequest::FirstDisk, {});
        };
        c.OnGetZipNextDisk = [&observer](TArcComponent&, const std::string& volume, bool& cancel) {
            cancel = !observer.askDisk(DiskRequest::NextDisk, volume);
        };
        c.OnGetZipLastDisk = [&observer](TArcComponent&, bool& cancel) {
            cancel = !observer.askDisk(DiskRequest::LastDisk, {});
        };
    }

    void watch(TArcComponent& c, SessionObserver& observer, Step step) {
        // Resets the tally, so watch must be called before each job runs.
        tally_ = {};
        c.OnError = [&, step](TArcComponent& s, const std::string& file, const std::string& x, const std::string&,
                              int code) {
            // A user cancel marks the job cancelled, and a refused password is only counted;
            // neither is reported as an item failure.
            if (code == errUserCanceled) {
                tally_.cancelled = true;
                return;
            }
            if (code == errInvalidPassword) {
                // A refused answer; the entry fails (26522) only when no password opens it.
                ++tally_.wrongPasswords;
                return;
            }
            // An error that names no file, or names the archive itself, counts against the archive
            // rather than an entry.
            const bool ofTheArchive = file.empty() || file == s.ArchiveFile();
            ++(ofTheArchive ? tally_.archiveErrors : tally_.failures);
            if (!tally_.firstCode) tally_.firstCode = code;
            observer.itemFailed(step, file.empty() ? s.ArchiveFile() : file, errorText(code, x));
        };
        // Interruption is checked on every progress report as well as when each item begins.
        c.OnProgress = [&](TArcComponent& s, uint8_t byFile, uint8_t byArchive) {
            observer.progress(byFile, byArchive);
            stopWhenInterrupted(s, observer);
        };
    }

    bool failed() const { return tally_.failures || tally_.archiveErrors; }

    // "3 entries failed the test", and whether the archive itself was at fault: an error that
    // names no entry is not counted as one.
    std::string failureSummary(const char* failureText) const {
        std::string summary;
        if (tally_.failures) summary = std::to_string(tally_.failures) + " " + failureText;
        if (tally_.archiveErrors) summary += std::string(summary.empty() ? "" : "; ") + "the archive itself is at fault";
        return summary;
    }

    bool stopWhenInterrupted(TArcComponent& c, SessionObserver& observer) {
        if (!observer.interrupted()) return false;
        tally_.cancelled = true;
        c.Cancel();
        return true;
    }

    Result runExtractor(TUnBase& x, SessionObserver& observer, Step step, const char* failureText) {
        watch(x, observer, step);
        x.NameEncoding = nameEncoding();
        x.SetArchiveFile(path());
        // The session's password is tried first. The observer is asked only after it is refused.
        if (!password().empty()) x.Passwords = {password()};
        // The user is asked a few times for the archive, not a few times for every entry: after
        // that many refused answers (or one declined question) the session stops asking.
        x.OnGetPassword = [&](TArcComponent&, const std::string& name, std::string& pw, bool& again) {
            // again defaults to false. Asking stops after three refused answers or after the
            // observer declines once.
            again = false;
            if (tally_.passwordDeclined || tally_.wrongPasswords >= kPasswordAnswersPerArchive) return;
            again = observer.askPassword(name, pw);
            if (!again) tally_.passwordDeclined = true;
        };
        x.OnCorruptZipHeader = [&observer](TArcComponent&, THeaderTypeState found, bool& cancel) {
            // Reports which of the local, central and ending headers were not found, and the job
            // carries on with the rest.
            observer.headersDamaged(!found.contains(htLocal), !found.contains(htCentral), !found.contains(htEnding));
            cancel = false;
        };
        askVolumesAndDisks(x, observer);
        x.OnBegin = [&, step](TArcComponent& s, const std::string& name, int, bool& go) {
            observer.itemStarted(step, name);
            if (stopWhenInterrupted(s, observer)) go = false;
        };
        const bool testing = step == Step::Testing;
        // A failed entry is counted, with errCrcCheck as the first code if none was recorded. When
        // testing, the results reach the observer through TZipCheck's OnStatus, so no item lines
        // are sent from here.
        x.OnEnd = [&, step, testing](TArcComponent& s, const std::string& name, bool pass) {
            if (!pass) {
                ++tally_.failures;
                if (!tally_.firstCode) tally_.firstCode = errCrcCheck;
                if (!testing) observer.itemFailed(step, name, EngineErrorText(errCrcCheck));
            } else if (!testing) {
                observer.itemDone(step, name, static_cast<int64_t>(s.CurrentEntry().UnpackedSize), -1);
            }
        };
        // The type is checked before Extract runs, so a file that is not an archive gives
        // ArchiveDamaged rather than an empty run.
        if (!IsArchiveType(x.ArcType())) return notAnArchive(path());
        x.Extract();
        // Cancellation is checked before failures, so a stopped job reports Cancelled even when
        // some entries had already failed.
        if (tally_.cancelled) return {Outcome::Cancelled, "stopped"};
        if (failed()) return {Outcome::Failed, failureSummary(failureText)};
        return {};
    }

    Result runWriter(TCompBase& w, SessionObserver& observer, Step step, const char* failureText) {
        watch(w, observer, step);
        // Listing events that the writer raises while reading the archive are ignored.
        w.OnRead = [](TArcComponent&, int, int) {};
        w.OnNonWriteableArchive = [&](TArcComponent&, const std::string& archive, bool& write) {
            write = observer.askWriteReadOnly(archive);
        };
        w.OnBegin = [&, step](TArcComponent& s, const std::string& name, int count, bool& go) {
            // A count of -1: the entries the archive keeps are being copied, not an item.
            if (count == -1)
                observer.archiveStage(ArchiveStage::CopyingEntries);
            else
                observer.itemStarted(step, name);
            if (stopWhenInterrupted(s, observer)) go = false;
        };
        w.OnTmpFileMoveBegin = [&](TArcComponent&, const std::string&, const std::string&) {
            observer.archiveStage(ArchiveStage::Replacing);
        };
        // The file progress is -1, because moving the temporary file belongs to no item.
        w.OnTmpFileProgress = [&](TArcComponent&, uint8_t, uint8_t byArchive) { observer.progress(-1, byArchive); };
        w.OnTmpFileMoveEnd = [&](TArcComponent&) { observer.archiveStage(ArchiveStage::Replaced); };
        // Deletion reports each removed name through OnDeleteFile. Other steps report through
        // OnEnd and ignore its pass flag.
        if (step == Step::Deleting)
            w.OnDeleteFile = [&](TArcComponent&, const std::string& name, int, int) {
                observer.itemDone(step, name, -1, -1);
            };
        else
            w.OnEnd = [&, step](TArcComponent&, const std::string& name, bool) { observer.itemDone(step, name, -1, -1); };
        w.Compress();
        if (tally_.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        if (failed()) return {Outcome::Failed, failureSummary(failureText) + " in " + path()};
        return {};
    }

    // Stays atNA until open() or list() detects a type.
    TArcType type_ = atNA;
    Tally tally_;
};

}  // namespace

// Works from the type alone, without opening a file. add is true when a writer can be built for
// the type, and remove only when that writer updates an existing archive.
Capabilities EngineCapabilities(TArcType type) {
    Capabilities c;
    c.kind = ArchiveKind::Engine;
    c.type = type;
    c.typeName = ArchiveTypeName(type);
    if (const engine::FormatHandler* row = engine::HandlerForType(type)) c.format = row->caps;
    c.extract = engine::ExtractorClassFor(type) != engine::ExtractorClass::None;
    const std::unique_ptr<TCompBase> writer = NewCompressorFor(type);
    c.add = writer != nullptr;
    c.remove = writer && writer->UpdatesExistingArchive();
    return c;
}

std::unique_ptr<ArchiveSession> MakeEngineSession(const std::string& path) {
    return std::make_unique<EngineSession>(path);
}

}  // namespace norvane::session
