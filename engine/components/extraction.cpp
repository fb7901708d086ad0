// The extractors' run: for each matching entry decide where it goes (always beneath ExtractDir),
// ask about existing files and passwords, decode through the format's reader, and restore times
// and permissions. Testing takes the same path with a sink that writes nothing.
//
// One rule for a damaged entry in every format: a file is decoded unnamed beside its target and
// takes its name only when the reader says its data checked out, so a damaged entry leaves no
// half-right file and a file the user agreed to replace stays as it was; the entry is reported
// through OnError (or OnEnd with CRC_PASS false) and the caller's verb fails. Links are made only
// when what they point at, resolved on disk, stays beneath ExtractDir - checked again at the end,
// since a later entry can change what an earlier link leads through.
#include "engine/components/unbase.h"

#include "common/file_attributes.h"
#include "common/safe_path.h"
#include "engine/formats/reader.h"
#include "engine/formats/registry.h"
#include "engine/formats/libarchive/scoped_locale.h"
#include "engine/formats/tar/tar_stream_check.h"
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

// Types whose entries can only be listed by decoding the whole stream: the free space is weighed
// entry by entry there instead of once for the whole selection beforehand.
bool listingDecodesEverything(TArcType t) {
    return t == atTarGZip || t == atTarBZip2 || t == atTarXz || t == atTarZstd || t == at7z || t == atRpm ||
           t == atDeb;
}

}  // namespace

class ExtractionRun {
public:
    explicit ExtractionRun(TUnBase& c) : c_(c), passwords_(c, [&c](int code, const std::string& name) {
                                                  c.RaiseError(code, name);
                                              }) {}

    int run();

private:
    // Where an entry goes once the question about an existing file is answered.
    struct Target {
        SafeDestination* dest = nullptr;
        std::string rel;
        bool replace = false;  // an existing file or link there may be replaced (the user said so)
        std::unique_ptr<SafeDestination> other;  // a folder the user named instead
    };

    void extractEntry(engine::ArchiveReader& reader, int number);
    bool chooseTarget(const std::string& rel, Target* t);
    void writeFile(engine::ArchiveReader& reader, const std::string& rel);
    void makeSymlink(engine::ArchiveReader& reader, const std::string& rel);
    void makeHardLink(const std::string& rel);
    void testEntry(engine::ArchiveReader& reader);
    void restoreAttributes(int fd, const TArcEntry& e);
    void finishEntry(engine::DataResult result, const engine::ReadError& err);
    engine::ReadError reached_;  // what the reader reported on reaching the current entry
    bool progress(engine::ArchiveReader& reader, uint8_t byFile);
    bool selectionFits();
    bool entryFits(const TArcEntry& e);
    void recheckLinks();

    TUnBase& c_;
    PasswordFlow passwords_;
    std::unique_ptr<SafeDestination> dest_;
    std::set<std::string> extracted_;
    std::vector<std::pair<std::string, std::string>> links_;  // made in this run: where, pointing at
    int64_t archiveSize_ = 0;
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
    struct ::stat st {};
    if (::stat(c_.ArchiveFile().c_str(), &st) == 0) archiveSize_ = st.st_size;
    if (!c_.TestOnly()) {
        if (!selectionFits()) return 0;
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
        reached_ = err;
        if (err.code) c_.RaiseError(err.code, c_.ArchiveFile(), err.extended);  // damage skipped before it
        if (c_.CancelRequested()) {
            c_.RaiseError(errUserCanceled, c_.ArchiveFile());
            break;
        }
        if (!c_.MatchesFileSpec(c_.current_)) continue;
        extractEntry(*reader, ++number);
    }
    if (!stop_ && err.code) c_.RaiseError(err.code, c_.ArchiveFile(), err.extended);
    if (dest_) recheckLinks();
    if (c_.OnDeactivate) c_.OnDeactivate(c_);
    return c_.count_;
}

// What the selected entries declare must fit in the destination's free space, or nothing is
// written. Formats whose listing means decoding everything are weighed entry by entry instead.
bool ExtractionRun::selectionFits() {
    const std::string where = c_.ExtractDir.empty() ? std::string(".") : c_.ExtractDir;
    const int64_t room = freeBytesBelow(where);
    if (room < 0 || !c_.WeighWholeSelection || listingDecodesEverything(c_.ArcType())) return true;
    auto lister = c_.OpenReaderQuietly();
    if (!lister) return true;  // the run itself reports why it cannot be read
    uint64_t declared = 0;
    TArcEntry e;
    engine::ReadError err;
    while (lister->next(&e, &err))
        if (!e.IsDirectory && !e.IsSymlink && !e.IsHardlink && c_.MatchesFileSpec(e)) declared += e.UnpackedSize;
    if (declared <= static_cast<uint64_t>(room)) return true;
    c_.RaiseError(errNotEnoughSpace, where,
                  std::to_string(declared) + " bytes to extract, " + std::to_string(room) + " bytes free");
    return false;
}

bool ExtractionRun::entryFits(const TArcEntry& e) {
    const int64_t room = freeBytesBelow(dest_->root());
    if (room < 0 || e.UnpackedSize <= static_cast<uint64_t>(room)) return true;
    c_.RaiseError(errNotEnoughSpace, e.FileName,
                  std::to_string(e.UnpackedSize) + " bytes to extract, " + std::to_string(room) + " bytes free");
    stop_ = true;
    return false;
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
    if (c_.TestOnly()) return testEntry(reader);
    const std::string rel = c_.UseStoredDirs ? confined : baseName(confined);
    if (e.IsSymlink) return makeSymlink(reader, rel);
    if (e.IsHardlink) return makeHardLink(rel);
    if (entryFits(e)) writeFile(reader, rel);
}

void ExtractionRun::testEntry(engine::ArchiveReader& reader) {
    const TArcEntry& e = c_.current_;
    FileSink discard(-1, e.UnpackedSize, [&](uint8_t p) { return progress(reader, p); });
    // A gzip member that holds a tar is tested as the tar too: its CRC-32 cannot see a tar that
    // was cut before it was compressed.
    engine::TarStreamCheck tar(discard);
    engine::DataSink& sink = c_.ArcType() == atGZip ? static_cast<engine::DataSink&>(tar) : discard;
    passwords_.beginEntry();
    engine::ReadError err;
    engine::DataResult result = reader.readData(sink, &passwords_, &err);
    if (result == engine::DataResult::Ok && (tar.verdict() == engine::TarStreamCheck::Verdict::Cut ||
                                             tar.verdict() == engine::TarStreamCheck::Verdict::BadHeader)) {
        result = engine::DataResult::Failed;
        err = {tar.verdict() == engine::TarStreamCheck::Verdict::Cut ? errUnexpectedEof : errBadFileHeader, tar.detail()};
    }
    finishEntry(result, err);
}

// Where the entry goes when something is already there: the user (OnFileExists) or
// OverwriteMode decides; false when the entry is skipped or the run stops.
bool ExtractionRun::chooseTarget(const std::string& rel, Target* t) {
    const TArcEntry& e = c_.current_;
    t->dest = dest_.get();
    t->rel = rel;
    struct ::stat st {};
    if (!dest_->stat(rel, &st)) return true;
    if (S_ISDIR(st.st_mode)) {
        c_.RaiseError(errCreatingFile, e.FileName, dest_->fullPath(rel) + " is a folder");
        return false;
    }
    TOverwriteMode mode = c_.OverwriteMode;
    if (c_.ConfirmOverwrites && c_.OnFileExists) {
        const std::string existing = dest_->fullPath(rel);
        std::string newName = existing;
        c_.OnFileExists(c_, existing, newName, mode);
        if (c_.CancelRequested()) {
            stop_ = true;
            return false;
        }
        if (mode == omSkip) return false;
        if (!newName.empty() && newName != existing) {
            // The user chose another name: written there, under the folder the user named. The
            // yes was for the file asked about, so the new name must be free.
            const size_t slash = newName.rfind('/');
            const std::string folder = slash == std::string::npos ? dest_->root()
                                       : slash == 0               ? std::string("/")
                                                                  : newName.substr(0, slash);
            t->other = std::make_unique<SafeDestination>(folder, true);
            t->dest = t->other.get();
            t->rel = slash == std::string::npos ? newName : newName.substr(slash + 1);
            if (!t->dest->ok() || t->rel.empty()) {
                c_.RaiseError(errCreatingFile, e.FileName, newName);
                return false;
            }
            return true;
        }
    } else if (mode == omSkip) {
        return false;
    }
    t->replace = true;
    return true;
}

void ExtractionRun::writeFile(engine::ArchiveReader& reader, const std::string& rel) {
    const TArcEntry& e = c_.current_;
    Target t;
    if (!chooseTarget(rel, &t)) return;
    std::unique_ptr<PendingFile> out = t.dest->createPending(t.rel, 0600);
    if (!out) {
        c_.RaiseError(errCreatingFile, e.FileName, t.dest->fullPath(t.rel));
        return;
    }
    FileSink sink(out->fd(), e.UnpackedSize, [&](uint8_t p) { return progress(reader, p); });
    passwords_.beginEntry();
    engine::ReadError err;
    const engine::DataResult result = reader.readData(sink, &passwords_, &err);
    if (sink.writeFailed()) {
        c_.RaiseError(errWritingFile, e.FileName, t.dest->fullPath(t.rel));
        stop_ = true;
        return;
    }
    if (result == engine::DataResult::Ok) {
        restoreAttributes(out->fd(), e);
        if (!out->commit(t.replace)) {
            c_.RaiseError(t.replace ? errWritingFile : errCreatingFile, e.FileName, t.dest->fullPath(t.rel));
            return;
        }
        if (t.dest == dest_.get()) extracted_.insert(t.rel);
    }
    out.reset();  // anything not committed is gone before the verdict is heard
    finishEntry(result, err);
    if (result == engine::DataResult::Ok) c_.AfterFileExtracted(t.dest->fullPath(t.rel));
}

void ExtractionRun::makeSymlink(engine::ArchiveReader& reader, const std::string& rel) {
    const TArcEntry& e = c_.current_;
    std::string linkTarget = e.LinkTarget;
    if (linkTarget.empty()) {
        TargetSink sink;
        engine::ReadError err;
        if (reader.readData(sink, &passwords_, &err) != engine::DataResult::Ok) {
            c_.RaiseError(err.code ? err.code : errBadFileHeader, e.FileName, err.extended);
            return;
        }
        linkTarget = sink.text;
    }
    Target t;
    if (!chooseTarget(rel, &t)) return;
    // Made only when it cannot lead out of the destination, judged by what is on disk.
    if (t.dest != dest_.get() || !dest_->linkStaysInside(t.rel, linkTarget)) {
        c_.RaiseError(errSkippedFile, e.FileName, "link target outside the destination: " + linkTarget);
        return;
    }
    if (!dest_->createSymlink(t.rel, linkTarget, t.replace)) {
        c_.RaiseError(errCreatingFile, e.FileName, dest_->fullPath(t.rel));
        return;
    }
    links_.emplace_back(t.rel, linkTarget);
    ++c_.count_;
}

void ExtractionRun::makeHardLink(const std::string& rel) {
    const TArcEntry& e = c_.current_;
    const std::string target = confineEntryName(e.LinkTarget);
    const std::string from = c_.UseStoredDirs ? target : baseName(target);
    if (!extracted_.count(from)) {
        c_.RaiseError(errSkippedFile, e.FileName, "link target not extracted: " + e.LinkTarget);
        return;
    }
    Target t;
    if (!chooseTarget(rel, &t)) return;
    if (!t.dest->createHardLink(from, t.rel, t.replace)) {
        c_.RaiseError(errCreatingFile, e.FileName, t.dest->fullPath(t.rel));
        return;
    }
    ++c_.count_;
}

// A link checked when it was made can lead outside once a later entry put a link where it
// passes: every link of this run is judged again against the final state and removed if so.
void ExtractionRun::recheckLinks() {
    for (const auto& [rel, target] : links_) {
        std::string now;
        if (!dest_->readLink(rel, &now) || now != target || dest_->linkStaysInside(rel, target)) continue;
        dest_->remove(rel);
        c_.RaiseError(errSkippedFile, rel, "link removed: through later links it leads outside the destination: " + target);
    }
}

void ExtractionRun::restoreAttributes(int fd, const TArcEntry& e) {
    if (!c_.RestoreFileAttr) {
        ::fchmod(fd, 0666 & ~processUmask());
        return;
    }
    const time_t mtime = e.ModTime ? e.ModTime : UnixFromDateTime(e.DateTime);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::futimens(fd, times);
    // Unix permission bits when the archive kept them (set-id bits never), else the read-only
    // attribute; the process's umask applies as for any new file.
    const mode_t mode = e.UnixMode ? (e.UnixMode & 0777) : modeForAttributes(e.ExternalAttr, false);
    ::fchmod(fd, mode & ~processUmask());
}

void ExtractionRun::finishEntry(engine::DataResult result, const engine::ReadError& err) {
    const TArcEntry& e = c_.current_;
    switch (result) {
        case engine::DataResult::Ok:
            ++c_.count_;
            if (c_.OnEnd) c_.OnEnd(c_, e.FileName, true);
            c_.EntryTested(e.FileName, true);
            if (err.code) c_.RaiseError(err.code, e.FileName, err.extended);  // damage after good data
            return;
        case engine::DataResult::CrcMismatch:
            if (c_.TestOnly()) ++c_.count_;
            if (c_.OnEnd) c_.OnEnd(c_, e.FileName, false);
            c_.EntryTested(e.FileName, false);
            return;
        case engine::DataResult::Stopped:
            if (c_.CancelRequested()) c_.RaiseError(errUserCanceled, e.FileName);
            c_.EntryTested(e.FileName, false);
            stop_ = true;
            return;
        case engine::DataResult::NoPassword:
        case engine::DataResult::Failed:
            // Damage the reader already reported on reaching the entry is not reported twice.
            if (!err.code || err.code != reached_.code || err.extended != reached_.extended)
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
