// The extractors' run: for each matching entry decide where it goes (always beneath ExtractDir),
// ask about existing files and passwords, decode through the format's reader, and restore times
// and permissions. Testing takes the same path with a sink that writes nothing.
#include "engine/components/unbase.h"

#include "common/file_attributes.h"
#include "common/safe_path.h"
#include "engine/formats/reader.h"
#include "engine/formats/registry.h"
#include "engine/formats/libarchive/scoped_locale.h"
#include "engine/crypto/secure_clear.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace norvane {
namespace {

mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The Passwords list, then the OnGetPassword prompt, for one operation. A password that opened
// an entry is tried first on the next ones.
class PasswordFlow : public engine::PasswordSource {
public:
    PasswordFlow(TUnBase& owner, std::function<void(int, const std::string&)> raise)
        : owner_(owner), raise_(std::move(raise)) {}
    ~PasswordFlow() override {
        engine::SecureClear(good_);
        engine::SecureClear(last_);
    }

    void beginEntry() {
        triedGood_ = false;
        listIndex_ = 0;
        asked_ = 0;
    }

    bool next(const std::string& entryName, std::string* password) override {
        lastFromPrompt_ = false;
        if (!good_.empty() && !triedGood_) {
            triedGood_ = true;
            return give(good_, password);
        }
        while (listIndex_ < owner_.Passwords.size()) {
            const std::string& p = owner_.Passwords[listIndex_++];
            if (p != good_ || good_.empty()) return give(p, password);
        }
        if (declined_ || !owner_.OnGetPassword || asked_ >= owner_.PasswordAttempts) return false;
        ++asked_;
        std::string typed;
        bool tryAgain = true;
        owner_.OnGetPassword(owner_, entryName, typed, tryAgain);
        if (!tryAgain) {
            declined_ = true;  // the user cancelled the prompt: no more questions this time
            engine::SecureClear(typed);
            return false;
        }
        lastFromPrompt_ = true;
        const bool ok = give(typed, password);
        engine::SecureClear(typed);
        return ok;
    }

    void rejected(const std::string& entryName) override {
        if (lastFromPrompt_) raise_(errInvalidPassword, entryName);
    }

    void accepted(const std::string&) override {
        engine::SecureClear(good_);
        good_ = last_;
    }

private:
    bool give(const std::string& p, std::string* out) {
        engine::SecureClear(last_);
        last_ = p;
        *out = p;
        return true;
    }

    TUnBase& owner_;
    std::function<void(int, const std::string&)> raise_;
    std::string good_, last_;
    bool triedGood_ = false, declined_ = false, lastFromPrompt_ = false;
    size_t listIndex_ = 0;
    int asked_ = 0;
};

// Writes to a file descriptor, watching for cancellation and reporting progress by file.
class FileSink : public engine::DataSink {
public:
    FileSink(int fd, uint64_t expected, std::function<bool(uint8_t)> progress)
        : fd_(fd), expected_(expected), progress_(std::move(progress)) {}
    bool write(const uint8_t* data, size_t size) override {
        while (size) {
            if (fd_ >= 0) {
                const ssize_t n = ::write(fd_, data, size);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    writeFailed_ = true;
                    return false;
                }
                data += n;
                size -= static_cast<size_t>(n);
                written_ += static_cast<uint64_t>(n);
            } else {
                written_ += size;
                size = 0;
            }
        }
        const uint8_t percent = expected_ ? static_cast<uint8_t>(std::min<uint64_t>(100, written_ * 100 / expected_)) : 100;
        return progress_(percent);
    }
    bool restart() override {
        written_ = 0;
        return fd_ < 0 || (::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0);
    }
    bool writeFailed() const { return writeFailed_; }

private:
    int fd_;
    uint64_t expected_;
    uint64_t written_ = 0;
    std::function<bool(uint8_t)> progress_;
    bool writeFailed_ = false;
};

// Collects a link's target, which some formats (ZIP) store as the entry's data.
class TargetSink : public engine::DataSink {
public:
    bool write(const uint8_t* data, size_t size) override {
        if (text.size() + size > 4096) return false;
        text.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string text;
};

std::string baseName(const std::string& rel) {
    const size_t s = rel.rfind('/');
    return s == std::string::npos ? rel : rel.substr(s + 1);
}

// A link stored at rel pointing to target stays inside the destination: the target is relative
// and, resolved from rel's folder, never climbs above the root.
bool linkStaysInside(const std::string& rel, const std::string& target) {
    if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
    if (target.size() >= 2 && target[1] == ':') return false;
    int depth = 0;
    for (char c : rel) depth += c == '/';
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find_first_of("/\\", start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

class ExtractionRun {
public:
    explicit ExtractionRun(TUnBase& c) : c_(c), passwords_(c, [&c](int code, const std::string& name) {
                                                  c.RaiseError(code, name);
                                              }) {}

    int run();

private:
    void extractEntry(engine::ArchiveReader& reader, int number);
    bool writeFile(engine::ArchiveReader& reader, SafeDestination& dest, const std::string& rel);
    void restoreAttributes(SafeDestination& dest, const std::string& rel, const TArcEntry& e);
    void finishEntry(engine::DataResult result, const engine::ReadError& err, bool wroteFile,
                     SafeDestination* dest, const std::string& rel);
    bool progress(engine::ArchiveReader& reader, uint8_t byFile);

    TUnBase& c_;
    PasswordFlow passwords_;
    std::unique_ptr<SafeDestination> dest_;
    std::set<std::string> extracted_;
    int64_t archiveSize_ = 0;
    engine::ArchiveReader* reader_ = nullptr;
    bool stop_ = false;
};

bool ExtractionRun::progress(engine::ArchiveReader& reader, uint8_t byFile) {
    const int64_t pos = reader.position();
    const uint8_t byArchive =
        archiveSize_ > 0 ? static_cast<uint8_t>(std::min<int64_t>(100, pos * 100 / archiveSize_)) : 0;
    c_.RaiseProgress(byFile, byArchive);
    return !c_.CancelRequested();
}

int ExtractionRun::run() {
    c_.BeginOperation();
    engine::ScopedUtf8Locale locale;
    c_.count_ = 0;
    if (!c_.AcceptsType(c_.ArcType())) {
        c_.RaiseError(errUnsupportedArcType, c_.ArchiveFile(), ArchiveTypeName(c_.ArcType()));
        return 0;
    }
    auto reader = c_.OpenReader();
    if (!reader) return 0;
    reader_ = reader.get();
    struct ::stat st {};
    if (::stat(c_.ArchiveFile().c_str(), &st) == 0) archiveSize_ = st.st_size;
    if (!c_.TestOnly()) {
        dest_ = std::make_unique<SafeDestination>(c_.ExtractDir.empty() ? std::string(".") : c_.ExtractDir, true);
        if (!dest_->ok()) {
            c_.RaiseError(errCreatingDir, c_.ExtractDir);
            return 0;
        }
    }
    if (c_.OnActivate) c_.OnActivate(c_);
    int number = 0;
    engine::ReadError err;
    while (!stop_ && reader->next(&c_.current_, &err)) {
        if (c_.CancelRequested()) {
            c_.RaiseError(errUserCanceled, c_.ArchiveFile());
            break;
        }
        if (!c_.MatchesFileSpec(c_.current_)) continue;
        extractEntry(*reader, ++number);
    }
    if (err.code) c_.RaiseError(err.code, c_.ArchiveFile(), err.extended);
    if (c_.OnDeactivate) c_.OnDeactivate(c_);
    return c_.count_;
}

void ExtractionRun::extractEntry(engine::ArchiveReader& reader, int number) {
    const TArcEntry& e = c_.current_;
    const std::string confined = confineEntryName(e.FileName);
    if (e.IsDirectory) {
        if (!c_.TestOnly() && c_.UseStoredDirs && c_.CreateStoredDirs && !confined.empty() &&
            !dest_->makeFolders(confined))
            c_.RaiseError(errCreatingDir, e.FileName, dest_->fullPath(confined));
        return;
    }
    if (confined.empty()) {
        c_.RaiseError(errInvalidFileName, e.FileName);
        return;
    }
    bool doExtract = true;
    if (c_.OnBegin) c_.OnBegin(c_, e.FileName, number, doExtract);
    if (!doExtract) return;
    const std::string rel = c_.UseStoredDirs ? confined : baseName(confined);
    engine::ReadError err;

    if (c_.TestOnly()) {
        FileSink sink(-1, e.UnpackedSize, [&](uint8_t p) { return progress(reader, p); });
        passwords_.beginEntry();
        const engine::DataResult result = reader.readData(sink, &passwords_, &err);
        finishEntry(result, err, false, nullptr, rel);
        return;
    }
    if (e.IsSymlink) {
        std::string linkTarget = e.LinkTarget;
        if (linkTarget.empty()) {
            TargetSink sink;
            if (reader.readData(sink, &passwords_, &err) != engine::DataResult::Ok) {
                c_.RaiseError(err.code ? err.code : errBadFileHeader, e.FileName, err.extended);
                return;
            }
            linkTarget = sink.text;
        }
        // Links are made only when they cannot lead out of the destination.
        if (!linkStaysInside(rel, linkTarget)) {
            c_.RaiseError(errSkippedFile, e.FileName, "link target outside the destination: " + linkTarget);
            return;
        }
        if (!dest_->createSymlink(rel, linkTarget, c_.OverwriteMode == omOverwrite || c_.ConfirmOverwrites))
            c_.RaiseError(errCreatingFile, e.FileName, dest_->fullPath(rel));
        else
            ++c_.count_;
        return;
    }
    if (e.IsHardlink) {
        const std::string target = confineEntryName(e.LinkTarget);
        const std::string from = c_.UseStoredDirs ? target : baseName(target);
        if (!extracted_.count(from) || !dest_->createHardLink(from, rel, true)) {
            c_.RaiseError(errSkippedFile, e.FileName, "link target not extracted: " + e.LinkTarget);
            return;
        }
        ++c_.count_;
        return;
    }
    writeFile(reader, *dest_, rel);
}

bool ExtractionRun::writeFile(engine::ArchiveReader& reader, SafeDestination& dest, const std::string& rel) {
    const TArcEntry& e = c_.current_;
    SafeDestination* target = &dest;
    std::unique_ptr<SafeDestination> alternative;
    std::string targetRel = rel;
    struct ::stat st {};
    if (dest.stat(rel, &st)) {
        if (S_ISDIR(st.st_mode)) {
            c_.RaiseError(errCreatingFile, e.FileName, dest.fullPath(rel));
            return false;
        }
        TOverwriteMode mode = c_.OverwriteMode;
        if (c_.ConfirmOverwrites && c_.OnFileExists) {
            const std::string existing = dest.fullPath(rel);
            std::string newName = existing;
            c_.OnFileExists(c_, existing, newName, mode);
            if (c_.CancelRequested()) {
                stop_ = true;
                return false;
            }
            if (mode == omSkip) return false;
            if (!newName.empty() && newName != existing) {
                // The user chose another name: written there, under the folder the user named.
                const size_t slash = newName.rfind('/');
                const std::string folder = slash == std::string::npos ? dest.root()
                                           : slash == 0               ? std::string("/")
                                                                      : newName.substr(0, slash);
                alternative = std::make_unique<SafeDestination>(folder, true);
                target = alternative.get();
                targetRel = slash == std::string::npos ? newName : newName.substr(slash + 1);
                if (!target->ok() || targetRel.empty()) {
                    c_.RaiseError(errCreatingFile, e.FileName, newName);
                    return false;
                }
            }
        } else if (mode == omSkip) {
            return false;
        }
    }
    const int fd = target->createFile(targetRel, true, 0600);
    if (fd < 0) {
        c_.RaiseError(errCreatingFile, e.FileName, target->fullPath(targetRel));
        return false;
    }
    FileSink sink(fd, e.UnpackedSize, [&](uint8_t p) { return progress(reader, p); });
    passwords_.beginEntry();
    engine::ReadError err;
    const engine::DataResult result = reader.readData(sink, &passwords_, &err);
    const bool closed = ::close(fd) == 0;
    if ((sink.writeFailed() || !closed) && result != engine::DataResult::Failed) {
        target->remove(targetRel);
        c_.RaiseError(errWritingFile, e.FileName, target->fullPath(targetRel));
        stop_ = true;
        return false;
    }
    restoreAttributes(*target, targetRel, e);
    finishEntry(result, err, true, target, targetRel);
    if (result == engine::DataResult::Ok || result == engine::DataResult::CrcMismatch) {
        if (target == &dest) extracted_.insert(targetRel);
        c_.AfterFileExtracted(target->fullPath(targetRel));
    }
    return true;
}

void ExtractionRun::restoreAttributes(SafeDestination& dest, const std::string& rel, const TArcEntry& e) {
    if (!c_.RestoreFileAttr) {
        dest.setMode(rel, 0666 & ~processUmask());
        return;
    }
    dest.setTime(rel, e.ModTime ? e.ModTime : UnixFromDateTime(e.DateTime));
    // Unix permission bits when the archive kept them (set-id bits never), else the read-only
    // attribute; the process's umask applies as for any new file.
    const mode_t mode = e.UnixMode ? (e.UnixMode & 0777) : modeForAttributes(e.ExternalAttr, false);
    dest.setMode(rel, mode & ~processUmask());
}

void ExtractionRun::finishEntry(engine::DataResult result, const engine::ReadError& err, bool wroteFile,
                                SafeDestination* dest, const std::string& rel) {
    const TArcEntry& e = c_.current_;
    switch (result) {
        case engine::DataResult::Ok:
        case engine::DataResult::CrcMismatch: {
            const bool pass = result == engine::DataResult::Ok;
            ++c_.count_;
            if (c_.OnEnd) c_.OnEnd(c_, e.FileName, pass);
            c_.EntryTested(e.FileName, pass);
            return;
        }
        case engine::DataResult::Stopped:
            if (wroteFile) dest->remove(rel);
            if (c_.CancelRequested()) c_.RaiseError(errUserCanceled, e.FileName);
            c_.EntryTested(e.FileName, false);
            stop_ = true;
            return;
        case engine::DataResult::NoPassword:
        case engine::DataResult::Failed:
            if (wroteFile) dest->remove(rel);
            c_.RaiseError(err.code ? err.code : errUnknown, e.FileName, err.extended);
            c_.EntryTested(e.FileName, false);
            return;
    }
}

int TUnBase::Extract() {
    ExtractionRun run(*this);
    return run.run();
}

}  // namespace norvane
