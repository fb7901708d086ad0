// norvane-cli on the engine's components: TZipTV lists, the extractor the window would choose
// extracts, TZipCheck tests, and the writers TZip, TJar, TTar, TGZip and TLha add and delete. Events
// become the observer's calls; questions (existing files, passwords) go to the terminal.
#include "cli/engine_backend.h"

#include "common/dos_time.h"
#include "engine/components/comp_bh.h"
#include "engine/components/comp_cab.h"
#include "engine/components/comp_gzip.h"
#include "engine/components/comp_lha.h"
#include "engine/components/comp_tar.h"
#include "engine/components/comp_zip.h"
#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"
#include "engine/crypto/secure_clear.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace norvane::cli {
namespace {

namespace fs = std::filesystem;

// True only for an existing regular file. A directory, a missing path or a filesystem error all
// give false, and the error code is dropped.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Lower-cases only the last extension, byte by byte: "Backup.LZH" gives ".lzh" and "set.tar.gz"
// gives ".gz".
std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
}

uint32_t dosTimeOf(const TArcEntry& e) { return DosFromDateTime(e.DateTime); }

// Windows attributes of an entry; Unix mode bits (RAR and ACE from Unix) are turned into them.
uint32_t windowsAttributesOf(const TArcEntry& e, TArcType type) {
    // AttributeText decides how ExternalAttr is read: a ten-character text means it holds Unix
    // mode bits.
    const std::string text = AttributeText(type, e.ExternalAttr, e.HostOS, '_');
    // Any other length means the value already is Windows attributes, and only its low 16 bits are
    // kept.
    if (text.size() != 10) return e.ExternalAttr & 0xFFFF;
    // From Unix bits only three flags are rebuilt: 0x10 for a folder or 0x20 (archive) for a file,
    // plus read-only below.
    uint32_t a = e.IsDirectory ? 0x10 : 0x20;
    // A clear owner-write bit (0x80, octal 0200) adds read-only 0x01. Mode 0444 on a file gives
    // 0x21, and mode 0644 gives 0x20.
    if (!(e.ExternalAttr & 0x80)) a |= 0x01;
    return a;
}

// A pattern without wildcards names an entry or a folder; for a folder it takes what is below.
std::vector<std::string> enginePatterns(const std::vector<std::string>& patterns) {
    // No patterns selects every entry.
    if (patterns.empty()) return {"*.*"};
    std::vector<std::string> out;
    for (std::string p : patterns) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        out.push_back(p);
        if (p.find_first_of("*?") == std::string::npos) out.push_back(p + "/*.*");
    }
    return out;
}

// Uses the engine's message for the code, or "error 42" style text when the engine has none.
// Extended detail, if any, follows in parentheses.
std::string errorText(int code, const std::string& extended) {
    const char* text = EngineErrorText(code);
    std::string s = text ? text : "error " + std::to_string(code);
    if (!extended.empty()) s += " (" + extended + ")";
    return s;
}

// Reads a password from the terminal with echo off; false without a terminal or at its end.
bool askPasswordOnTerminal(const std::string& entryName, std::string& password) {
    // Opening /dev/tty reaches the controlling terminal even when stdin and stdout are redirected.
    // With no controlling terminal there is no password.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return false;
    const std::string prompt = "Password for " + entryName + ": ";
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved {};
    // Echo is turned off only when the descriptor really is a terminal, and the saved settings are
    // restored before returning.
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(tty, TCSANOW, &quiet);
    }
    password.clear();
    char c = 0;
    bool gotLine = false;
    // Reads one byte at a time up to the newline, which is not kept. The end of input or a read
    // error ends the loop without a line, and password then holds whatever was read so far.
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
        password += c;
    }
    if (isTerminal) ::tcsetattr(tty, TCSANOW, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return gotLine;
}

// The running operation's bookkeeping, shared by the event handlers.
struct Tally {
    // Count of failed items in the current run, from OnError and from entries that end without
    // passing.
    int failures = 0;
    // Set by a user cancel, a Quit answer or an interrupt. The run functions check it before
    // failures, so it decides the outcome.
    bool cancelled = false;
    // The first nonzero error code seen. test() reports it, falling back to errCrcCheck.
    int firstCode = 0;
};

// Each public operation builds a fresh engine component, wires its events to the observer through
// watch and runExtractor or runWriter, runs it, and turns tally_ into a Result. tally_ and
// writerPtr_ describe only the operation in progress, so calls on one backend must not overlap.
class EngineBackend : public ArchiveBackend {
public:
    explicit EngineBackend(std::string password) : password_(std::move(password)) {}
    // Wipes the password when the backend is destroyed.
    ~EngineBackend() override { engine::SecureClear(password_); }

    Result list(const std::string& archive, ArchiveListing& listing) override {
        if (!exists(archive)) return missing(archive);
        TZipTV tv;
        tv.SetArchiveFile(archive);
        // The type is recognised from the content. A file that is not recognised counts as
        // damaged, not missing.
        if (!IsArchiveType(tv.ArcType())) return notAnArchive(archive);
        std::string error;
        // Only the first error is kept for the result; reading goes on after it.
        tv.OnError = [&](TArcComponent&, const std::string&, const std::string& x, const std::string&, int code) {
            if (error.empty()) error = errorText(code, x);
        };
        // Setting cancel to false lets the listing continue past a damaged ZIP header instead of
        // stopping there.
        tv.OnCorruptZipHeader = [](TArcComponent&, THeaderTypeState, bool& cancel) { cancel = false; };
        // Runs once per entry read and converts it into the listing's form.
        tv.OnRead = [&](TArcComponent& s, int, int) {
            const TArcEntry& e = s.CurrentEntry();
            ArchiveEntry out;
            out.name = e.FileName;
            // Backslashes are shown as '/', and a folder's trailing '/' is dropped, so a stored
            // "docs\sub\" lists as folder "docs/sub".
            std::replace(out.name.begin(), out.name.end(), '\\', '/');
            out.isFolder = e.IsDirectory;
            if (out.isFolder && !out.name.empty() && out.name.back() == '/') out.name.pop_back();
            out.size = static_cast<int64_t>(e.UnpackedSize);
            out.packedSize = static_cast<int64_t>(e.PackedSize);
            out.dosDateTime = dosTimeOf(e);
            out.attributes = windowsAttributesOf(e, s.ArcType());
            out.crc = e.CRC;
            out.method = e.MethodName;
            // The totals add each entry's sizes, folders included.
            listing.packedTotal += out.packedSize;
            listing.originalTotal += out.size;
            listing.entries.push_back(std::move(out));
        };
        tv.Activate();
        listing.comment = tv.ZipComment();
        // Entries read before an error stay in listing, but the result is ArchiveDamaged with the
        // first error's text.
        if (!error.empty()) return {Outcome::ArchiveDamaged, archive + ": " + error};
        return {};
    }

    Result add(const std::string& archive, const std::vector<std::string>& items, const AddSettings& settings,
               OperationObserver& observer) override {
        // A missing archive will be created, but an existing file must be an archive Norvane
        // recognises.
        if (Result r = writable(archive); r.outcome != Outcome::Ok) return r;
        std::unique_ptr<TCompBase> writer = writerFor(archive);
        if (!writer) return {Outcome::Failed, "Norvane cannot write " + archive + " (ZIP, JAR, tar, gzip, LHA, BlakHole and Cabinet only)"};
        writer->Switch = swAdd;
        // Level 0 stores. Any other level keeps the writer's own method, and DeflateType picks its
        // strength: 1 fast, 2 normal, 3 and above maximum.
        writer->CompressMethod = settings.level == 0 ? cmStore : writer->CompressMethod;
        writer->DeflateType = settings.level == 1 ? dtDeflateF : settings.level == 2 ? dtDeflateN : dtDeflateX;
        // Mode 2 keeps the name of a folder that is added (docs/a.txt for "docs"), as for Vqz archives.
        writer->StoredDirNames = settings.pathMode == 1 ? sdNone : settings.pathMode == 3 ? sdAbsoluteNoDrv : sdRelativeStoreStart;
        writer->RecurseDirs = settings.recurse;
        writer->StoreEmptySubDirs = true;
        writer->IncludeHiddenDirs = true;
        writer->Attributes = {fsZeroAttr, fsReadOnly, fsHidden, fsArchive, fsCompressed, fsEncrypted};
        writer->SetPassword(password_);
        for (const std::string& item : items) {
            std::error_code ec;
            // Each item becomes an absolute, normalized path (from /home/u, "./docs/../a.txt"
            // becomes /home/u/a.txt), and a directory gets a trailing '/'.
            std::string path = fs::absolute(item, ec).lexically_normal().string();
            if (fs::is_directory(path, ec) && path.back() != '/') path += '/';
            writer->FileSpec.push_back(path);
        }
        // This is a local copy captured by reference, so a "to all" answer given once holds for
        // the rest of this add.
        Choice policy = settings.onConflict;
        // Fires only inside Compress, while writerPtr_ points to this writer. The leading false in
        // the Conflict marks an add, where extract passes true.
        writer->OnReplaceFile = [&](TArcComponent&, const std::string& name, const std::string&, TDateTime date,
                                    TDateTime newDate, int64_t size, int64_t newSize, int, int, bool& replace) {
            replace = answer(policy, observer, {false, name, size, newSize, DosFromDateTime(date), DosFromDateTime(newDate)},
                             nullptr, *writerPtr_);
        };
        return runWriter(*writer, archive, observer, "item(s) could not be added");
    }

    Result extract(const std::string& archive, const std::vector<std::string>& patterns,
                   const ExtractSettings& settings, OperationObserver& observer) override {
        if (!exists(archive)) return missing(archive);
        // An empty destination means the current directory. A destination that does not exist yet
        // is allowed; only an existing file is refused.
        const std::string destination = settings.destination.empty() ? "." : settings.destination;
        std::error_code ec;
        if (fs::exists(destination, ec) && !fs::is_directory(destination, ec))
            return {Outcome::Failed, "destination " + destination + " is a file"};
        TZipTV probe;
        probe.SetArchiveFile(archive);
        // The extractor matches the probed type, and a type with no extractor is reported as not
        // an archive.
        std::unique_ptr<TUnBase> x = NewExtractorFor(probe.ArcType());
        if (!x) return notAnArchive(archive);
        if (auto* gz = dynamic_cast<TUnGZip*>(x.get()))
            gz->OnNestedTarFile = [](TArcComponent&, const std::string&, bool& doUnTar) { doUnTar = true; };
        x->ExtractDir = destination;
        x->UseStoredDirs = !settings.flatten;
        x->FileSpec = enginePatterns(patterns);
        Choice policy = settings.onConflict;
        // With -y existing files are overwritten without asking. Otherwise the default is to skip,
        // and ConfirmOverwrites routes the question to OnFileExists only when neither -y nor -n
        // fixed the answer.
        x->OverwriteMode = policy == Choice::YesToAll ? omOverwrite : omSkip;
        x->ConfirmOverwrites = policy != Choice::YesToAll && policy != Choice::NoToAll;
        x->OnFileExists = [&, dest = destination](TArcComponent& s, const std::string& file, std::string& newName,
                                                   TOverwriteMode& mode) {
            struct ::stat st {};
            ::stat(file.c_str(), &st);
            const TArcEntry& e = s.CurrentEntry();
            // The question shows the path relative to the destination, so "out/docs/a.txt" under
            // "out" appears as "docs/a.txt".
            const std::string rel = fs::path(file).lexically_relative(dest).string();
            std::string renamed;
            const bool yes = answer(policy, observer,
                                    {true, rel, st.st_size, static_cast<int64_t>(e.UnpackedSize),
                                     dosDateTimeFromUnix(st.st_mtime), dosTimeOf(e)},
                                    &renamed, s);
            mode = yes ? omOverwrite : omSkip;
            // A new name given by the user is placed inside the destination folder.
            if (!renamed.empty()) newName = (fs::path(dest) / renamed).string();
        };
        return runExtractor(*x, archive, observer, "extracting", "file(s) could not be extracted");
    }

    Result test(const std::string& archive, OperationObserver& observer, TestReport& report) override {
        if (!exists(archive)) return missing(archive);
        TZipCheck check;
        check.OnStatus = [&](TArcComponent&, const std::string& name, bool pass) { observer.tested(name, pass); };
        // runExtractor first resets tally_, so firstCode below comes from this test only.
        Result r = runExtractor(check, archive, observer, "testing", "entries failed the test");
        // The code is 0 on success, otherwise the first engine code, or errCrcCheck when no code
        // was recorded.
        report.code = r.outcome == Outcome::Ok ? 0 : tally_.firstCode ? tally_.firstCode : errCrcCheck;
        report.explanation = r.outcome == Outcome::Ok ? "every entry passed" : errorText(report.code, {});
        // A failed test means a damaged archive. Cancelled and the other outcomes pass through
        // unchanged.
        if (r.outcome == Outcome::Failed) r.outcome = Outcome::ArchiveDamaged;
        return r;
    }

    Result remove(const std::string& archive, const std::vector<std::string>& patterns,
                  OperationObserver& observer) override {
        if (!exists(archive)) return missing(archive);
        if (Result r = writable(archive); r.outcome != Outcome::Ok) return r;
        std::unique_ptr<TCompBase> writer = writerFor(archive);
        // Deleting is refused for gzip as well as for types that have no writer.
        if (!writer || dynamic_cast<TGZip*>(writer.get()))
            return {Outcome::Failed, "Norvane cannot delete from " + archive + " (ZIP, JAR, tar, LHA, BlakHole and Cabinet only)"};
        writer->Switch = swDelete;
        // Patterns are widened as for extraction, so a folder's name deletes everything below it.
        writer->FileSpec = enginePatterns(patterns);
        writer->StoreEmptySubDirs = true;
        return runWriter(*writer, archive, observer, "entries could not be deleted");
    }

    Result setComment(const std::string& archive, const std::string& text) override {
        if (!exists(archive)) return missing(archive);
        std::unique_ptr<TCompBase> writer = writerFor(archive);
        // Only a writer that is a TZip sets a comment. Every other type, and a type with no
        // writer, is refused.
        auto* zip = dynamic_cast<TZip*>(writer.get());
        if (!zip) return {Outcome::Failed, "only ZIP and JAR archives carry a comment"};
        std::string error;
        zip->OnError = [&](TArcComponent&, const std::string&, const std::string& x, const std::string&, int code) {
            if (error.empty()) error = errorText(code, x);
        };
        // On failure, the text of the first OnError call explains the reason.
        if (!zip->SetZipComment(text)) return {Outcome::Failed, archive + ": " + error};
        return {};
    }

private:
    static Result missing(const std::string& archive) { return {Outcome::ArchiveMissing, "cannot find archive " + archive}; }
    static Result notAnArchive(const std::string& archive) {
        return {Outcome::ArchiveDamaged, archive + " is not an archive Norvane reads"};
    }

    // An existing file must be an archive before anything is written into it.
    static Result writable(const std::string& archive) {
        // A path that is not yet a file is accepted, because the writer creates it.
        if (!exists(archive)) return {};
        TZipTV probe;
        probe.SetArchiveFile(archive);
        return IsArchiveType(probe.ArcType()) ? Result{} : notAnArchive(archive);
    }

    // The writer for an existing archive's type, or for a new one's extension.
    static std::unique_ptr<TCompBase> writerFor(const std::string& archive) {
        // An existing file is judged by its content, a new one only by its extension, ignoring
        // case. "new.LZH" gets TLha, "new.tar.gz" gets TGZip, and "new.tgz" gets no writer.
        TArcType type = atNA;
        if (exists(archive)) {
            TZipTV probe;
            probe.SetArchiveFile(archive);
            type = probe.ArcType();
        } else {
            const std::string ext = lowerExtension(archive);
            type = ext == ".zip" ? atZip : ext == ".jar" ? atJar : ext == ".tar" ? atTar : ext == ".gz" ? atGZip
                 : ext == ".lha" || ext == ".lzh" ? atLha : ext == ".bh"  ? atBh : ext == ".cab" ? atCab : atNA;
        }
        std::unique_ptr<TCompBase> w;
        switch (type) {
            case atZip: w = std::make_unique<TZip>(); break;
            case atJar: w = std::make_unique<TJar>(); break;
            case atTar: w = std::make_unique<TTar>(); break;
            case atGZip: w = std::make_unique<TGZip>(); break;
            case atBh: case atBhExe: w = std::make_unique<TBlakHole>(); break;
            case atCab: w = std::make_unique<TMakeCab>(); break;
            case atLha: case atLzh: w = std::make_unique<TLha>(); break;
            default: return nullptr;
        }
        w->SetArchiveFile(archive);
        return w;
    }

    // One conflict question under the -y/-n policy. renamed (extracting only) receives a new name.
    bool answer(Choice& policy, OperationObserver& observer, const Conflict& conflict, std::string* renamed,
                TArcComponent& component) {
        // A fixed -y or -n policy answers without asking.
        if (policy == Choice::YesToAll) return true;
        if (policy == Choice::NoToAll) return false;
        const ConflictAnswer a = observer.askConflict(conflict);
        switch (a.choice) {
            case Choice::Yes: return true;
            // "To all" answers are stored in policy, which callers hold by reference, so later
            // conflicts in the same run are not asked again.
            case Choice::YesToAll: policy = Choice::YesToAll; return true;
            case Choice::NoToAll: policy = Choice::NoToAll; return false;
            // Rename counts as yes only when a name can be returned, which happens when
            // extracting. When adding it means no replacement.
            case Choice::Rename:
                if (renamed) *renamed = a.newName;
                return renamed != nullptr;
            // Quit marks the run cancelled and stops the component, and the current item is not
            // replaced.
            case Choice::Quit:
                tally_.cancelled = true;
                component.Cancel();
                return false;
            case Choice::No: return false;
        }
        return false;
    }

    // Resets tally_ and routes the component's errors and progress to the observer. Both
    // runExtractor and runWriter call it before anything runs.
    void watch(TArcComponent& c, OperationObserver& observer) {
        tally_ = {};
        c.OnError = [&](TArcComponent& s, const std::string& file, const std::string& x, const std::string&, int code) {
            // A user cancel is recorded as cancelled, not counted as a failure.
            if (code == errUserCanceled) {
                tally_.cancelled = true;
                return;
            }
            ++tally_.failures;
            if (!tally_.firstCode) tally_.firstCode = code;
            // An error without a file name is reported against the archive itself.
            observer.itemFailed(file.empty() ? s.ArchiveFile() : file, errorText(code, x));
        };
        c.OnProgress = [&](TArcComponent& s, uint8_t byFile, uint8_t byArchive) {
            observer.progress(byFile, byArchive);
            // Checking the observer on each progress event lets an interrupt stop the component in
            // the middle of an item.
            if (observer.interrupted()) {
                tally_.cancelled = true;
                s.Cancel();
            }
        };
    }

    // Shared by extract and test: it installs the handlers, checks the type, runs Extract, and
    // then decides the result with cancellation first, failures next.
    Result runExtractor(TUnBase& x, const std::string& archive, OperationObserver& observer, const char* verb,
                        const char* failureText) {
        watch(x, observer);
        x.SetArchiveFile(archive);
        // A given password is handed to the engine up front. OnGetPassword asks on the terminal,
        // and again is true only when a whole line was read.
        if (!password_.empty()) x.Passwords = {password_};
        x.OnGetPassword = [](TArcComponent&, const std::string& name, std::string& pw, bool& again) {
            again = askPasswordOnTerminal(name, pw);
        };
        x.OnCorruptZipHeader = [](TArcComponent&, THeaderTypeState, bool& cancel) { cancel = false; };
        x.OnBegin = [&](TArcComponent& s, const std::string& name, int, bool& go) {
            observer.itemStarted(verb, name);
            if (observer.interrupted()) {
                tally_.cancelled = true;
                s.Cancel();
                go = false;
            }
        };
        // For the checker, OnStatus already reports each entry, so OnEnd here only counts the
        // failures.
        const bool testing = dynamic_cast<TZipCheck*>(&x) != nullptr;
        x.OnEnd = [&](TArcComponent& s, const std::string& name, bool pass) {
            if (!pass) {
                ++tally_.failures;
                if (!tally_.firstCode) tally_.firstCode = errCrcCheck;
                // A failed entry is charged to errCrcCheck, both in the tally and in the message.
                if (!testing) observer.itemFailed(name, EngineErrorText(errCrcCheck));
            } else if (!testing) {
                observer.itemDone(name, static_cast<int64_t>(s.CurrentEntry().UnpackedSize), -1);
            }
        };
        // The handlers are set before this check, but nothing runs for a file that is not an
        // archive.
        if (!IsArchiveType(x.ArcType())) return notAnArchive(archive);
        x.Extract();
        // Cancellation takes precedence, so a stopped run reports Cancelled even when some items
        // failed.
        if (tally_.cancelled) return {Outcome::Cancelled, "stopped"};
        if (tally_.failures) return {Outcome::Failed, std::to_string(tally_.failures) + " " + failureText};
        return {};
    }

    Result runWriter(TCompBase& w, const std::string& archive, OperationObserver& observer, const char* failureText) {
        watch(w, observer);
        // writerPtr_ is set only while Compress runs, so OnReplaceFile can reach the writer, and
        // it is cleared right after.
        writerPtr_ = &w;
        w.OnRead = [](TArcComponent&, int, int) {};
        // An archive that cannot be written is left alone instead of being made writable.
        w.OnNonWriteableArchive = [](TArcComponent&, const std::string&, bool& write) { write = false; };
        w.OnBegin = [&](TArcComponent& s, const std::string& name, int, bool& go) {
            observer.itemStarted(w.Switch == swDelete ? "deleting" : "adding", name);
            if (observer.interrupted()) {
                tally_.cancelled = true;
                s.Cancel();
                go = false;
            }
        };
        // Deletions report through OnDeleteFile and additions through OnEnd. Neither gives sizes,
        // so -1 is passed for both.
        if (w.Switch == swDelete)
            w.OnDeleteFile = [&](TArcComponent&, const std::string& name, int, int) { observer.itemDone(name, -1, -1); };
        else
            w.OnEnd = [&](TArcComponent&, const std::string& name, bool) { observer.itemDone(name, -1, -1); };
        if (auto* gz = dynamic_cast<TGZip*>(&w)) {
            // Writing gzip replaces an existing output file without asking.
            gz->ConfirmOverwrites = false;
            gz->OverwriteMode = omOverwrite;
        }
        w.Compress();
        writerPtr_ = nullptr;
        if (tally_.cancelled) return {Outcome::Cancelled, "cancelled; the archive is unchanged"};
        if (tally_.failures) return {Outcome::Failed, std::to_string(tally_.failures) + " " + failureText + " in " + archive};
        return {};
    }

    // Empty means no password was given. It is cleared securely in the destructor.
    std::string password_;
    Tally tally_;
    // Points to a writer only during runWriter's Compress, and is null otherwise.
    TCompBase* writerPtr_ = nullptr;
};

}  // namespace

std::unique_ptr<ArchiveBackend> makeEngineBackend(const std::string& password) {
    return std::make_unique<EngineBackend>(password);
}

}  // namespace norvane::cli
