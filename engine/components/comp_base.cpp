// The writer family's operation: checks, then one update job, then the archive presented again.
#include "engine/components/comp_base.h"

#include <algorithm>
#include <sys/stat.h>

#include "common/file_attributes.h"
#include "engine/crypto/secure_clear.h"
#include "engine/writing/archive_replacement.h"

namespace norvane {
namespace {

// Returns the text after the last '/', or the whole path when it has none: "docs/a/notes.txt"
// gives "notes.txt", and "docs/a/" gives an empty string.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// OnActivate now, OnDeactivate on every way out.
class ActiveBracket {
public:
    // Fires the on handler at once. Only a reference to the off handler is kept, so it must
    // outlive the bracket.
    ActiveBracket(TArcComponent& c, const TNotifyEvent& on, const TNotifyEvent& off)
        : c_(c), off_(off) {
        if (on) on(c_);
    }
    // Runs on every return from Compress, including the early error returns. OnDeactivate
    // therefore always pairs with OnActivate.
    ~ActiveBracket() {
        if (off_) off_(c_);
    }

private:
    TArcComponent& c_;
    // Held by reference, so the handler called at the end is whatever the member holds then, even
    // if it was reassigned during the operation.
    const TNotifyEvent& off_;
};

}  // namespace

// Turns the questions and reports of an update job into the component's events.
class TCompBase::Events : public engine::UpdateEvents {
public:
    explicit Events(TCompBase& c) : c_(c) {}

    bool cancelRequested() override { return c_.CancelRequested(); }
    void error(int code, const std::string& file, const std::string& extended) override {
        c_.RaiseError(code, file, extended);
    }
    // Without an OnBegin handler every file goes ahead. A handler sets go to false to skip that
    // file.
    bool begin(const std::string& fileName, int count) override {
        bool go = true;
        if (c_.OnBegin) c_.OnBegin(c_, fileName, count, go);
        return go;
    }
    void end(const std::string& fileName, bool crcPass) override {
        if (c_.OnEnd) c_.OnEnd(c_, fileName, crcPass);
    }
    void progress(int byFile, int byArchive) override {
        // The job's percentages are narrowed to uint8_t, so they are expected to lie in 0..100.
        c_.RaiseProgress(static_cast<uint8_t>(byFile), static_cast<uint8_t>(byArchive));
    }
    // Without a handler the existing entry is replaced. The new file's attributes are computed
    // from its stat data and its base name, not taken from the job.
    bool replaceEntry(const engine::ExistingEntry& old, const engine::SourceItem& src) override {
        bool replace = true;
        if (c_.OnReplaceFile)
            c_.OnReplaceFile(c_, old.name, src.diskPath, DateTimeFromUnix(old.mtime),
                             DateTimeFromUnix(src.st.st_mtime), static_cast<int64_t>(old.size),
                             static_cast<int64_t>(src.st.st_size), static_cast<int>(old.attributes),
                             static_cast<int>(windowsAttributes(src.st, baseName(src.diskPath))),
                             replace);
        return replace;
    }
    // Without a handler nothing is renamed. The handler edits a copy of the name, and newName is
    // written only when the handler sets rename.
    bool renameDuplicate(const std::string& name, std::string* newName) override {
        bool rename = false;
        std::string typed = name;
        if (c_.OnRenameDupeFile) c_.OnRenameDupeFile(c_, name, typed, rename);
        if (rename) *newName = typed;
        return rename;
    }
    void deleted(const std::string& name, int count, int maxCount) override {
        if (c_.OnDeleteFile) c_.OnDeleteFile(c_, name, count, maxCount);
    }
    void tempMoveBegin(const std::string& archive, const std::string& tempFile) override {
        if (c_.OnTmpFileMoveBegin) c_.OnTmpFileMoveBegin(c_, archive, tempFile);
    }
    void tempMoveProgress(int percent) override {
        // Only one percentage is reported while the temporary file is moved, so both progress
        // arguments carry the same value.
        if (c_.OnTmpFileProgress)
            c_.OnTmpFileProgress(c_, static_cast<uint8_t>(percent), static_cast<uint8_t>(percent));
    }
    void tempMoveEnd() override {
        if (c_.OnTmpFileMoveEnd) c_.OnTmpFileMoveEnd(c_);
    }

private:
    TCompBase& c_;
};

// The component starts with the writer's own archive type. writerType_ is kept so
// ArchiveFileChanged can restore it.
TCompBase::TCompBase(std::string name, TArcType type, std::string defaultExt,
                     TCompressMethod method)
    : TArcComponent(std::move(name)), CompressMethod(method), DefaultExt(std::move(defaultExt)),
      writerType_(type) {
    SetArcType(type);
}

TCompBase::~TCompBase() { engine::SecureClear(password_); }

// The previous password is wiped before the new one is assigned.
void TCompBase::SetPassword(const std::string& password) {
    engine::SecureClear(password_);
    password_ = password;
}

// When the type check of a new ArchiveFile gives atNA, the writer's own type is restored so
// Compress can create that file.
void TCompBase::ArchiveFileChanged() {
    // A file that does not exist yet is an archive of the writer's own type.
    if (ArcType() == atNA) SetArcType(writerType_);
}

// Only the last path component is checked for a dot. With DefaultExt "zip", "/tmp/out" becomes
// "/tmp/out.zip" and "/tmp/v1.2/data" becomes "/tmp/v1.2/data.zip", while "/tmp/a.tar" is left
// unchanged.
std::string TCompBase::TargetPath() const {
    const std::string& path = ArchiveFile();
    const std::string name = baseName(path);
    if (DefaultExt.empty() || name.find('.') != std::string::npos) return path;
    return path + (DefaultExt[0] == '.' ? DefaultExt : "." + DefaultExt);
}

std::vector<engine::SourceItem> TCompBase::GatherSources(const std::string& archive) {
    engine::GatherOptions g;
    g.fileSpec = FileSpec;
    g.excludeSpec = ExcludeSpec;
    g.recurseDirs = RecurseDirs;
    g.storeEmptySubDirs = StoreEmptySubDirs;
    g.includeHiddenDirs = IncludeHiddenDirs;
    g.attributes = Attributes;
    g.storedDirNames = StoredDirNames;
    g.defaultDir = DefaultDir;
    g.keepLinks = KeepsLinks();
    struct stat st {};
    // The archive's device and inode are left out so it is not gathered into itself, for example
    // when it lies inside a recursed folder. If it does not exist yet, stat fails and nothing is
    // left out.
    if (::stat(archive.c_str(), &st) == 0) g.leaveOut.emplace_back(st.st_dev, st.st_ino);
    engine::GatherEvents ev;
    ev.recurseDir = [this](const std::string& folder) {
        if (OnRecurseDir) OnRecurseDir(*this, folder);
    };
    ev.error = [this](int code, const std::string& file) { RaiseError(code, file); };
    return engine::gatherSources(g, ev);
}

bool TCompBase::MayWrite(const std::string& path, bool* makeWritable) {
    *makeWritable = false;
    struct stat st {};
    // A path that cannot be stat'ed (not yet created) or that has the owner write bit set is
    // writable without asking.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IWUSR)) return true;
    if (!RequireHandler(OnNonWriteableArchive, "OnNonWriteableArchive")) return false;
    bool write = false;
    OnNonWriteableArchive(*this, path, write);
    if (!write) {
        RaiseError(engine::kErrFileIsReadOnly, path);
        return false;
    }
    *makeWritable = true;
    return true;
}

int TCompBase::PresentArchive(const std::string& path) {
    SetArchiveFile(path);
    // The walk matches entries against FileSpec, which here names files on disk.
    const std::vector<std::string> spec = FileSpec;
    const bool recurse = RecurseDirs;
    FileSpec = {"*.*"};
    RecurseDirs = true;
    // At each call the sizes of current_ are added to the totals before the window's OnRead sees
    // the entry, so the totals match the entries presented.
    const TOnRead present = [this](TArcComponent& sender, int offset, int number) {
        unpackedTotal_ += current_.UnpackedSize;
        packedTotal_ += current_.PackedSize;
        if (OnRead) OnRead(sender, offset, number);
    };
    const int presented = ReadArchiveDirectory(present, true);
    FileSpec = spec;
    RecurseDirs = recurse;
    return presented;
}

int TCompBase::UpdateArchive(const std::string& archive, bool makeWritable,
                             engine::ArchiveFormatWriter& writer) {
    engine::UpdateRequest rq;
    rq.archivePath = archive;
    rq.tempDir = TempDir;
    rq.mode = Switch;
    rq.recurseDirs = RecurseDirs;
    rq.makeWritable = makeWritable;
    rq.dateAttribute = DateAttribute;
    rq.deleteOptions = DeleteOptions;
    // For swDelete, FileSpec names entries inside the archive. Every other mode gathers files from
    // disk.
    if (Switch == swDelete)
        rq.deletePatterns = FileSpec;
    else
        rq.sources = GatherSources(archive);
    Events events(*this);
    const engine::UpdateResult result = engine::runArchiveUpdate(writer, rq, events);
    // count_ takes the job's processed count even when the job failed. The archive is presented
    // only on success, and presenting does not change count_.
    count_ = result.processed;
    if (result.ok) PresentArchive(archive);
    return count_;
}

// The base has no writer, so CompressFiles returns 0 without raising an error of its own. Writers
// that support update override this.
std::unique_ptr<engine::ArchiveFormatWriter> TCompBase::NewFormatWriter(const std::string&) { return nullptr; }

int TCompBase::CompressFiles(const std::string& archive, bool makeWritable) {
    std::unique_ptr<engine::ArchiveFormatWriter> writer = NewFormatWriter(archive);
    return writer ? UpdateArchive(archive, makeWritable, *writer) : 0;
}

void TCompBase::RemoveMovedSources(const std::vector<const engine::SourceItem*>& moved) {
    Events events(*this);
    engine::removeMovedSources(moved, DeleteOptions, events);
}

int TCompBase::Compress() {
    BeginOperation();
    count_ = 0;
    unpackedTotal_ = packedTotal_ = 0;
    // The bracket starts after the counters are reset and before any check, so an operation
    // refused for a missing ArchiveFile still fires OnActivate and OnDeactivate.
    ActiveBracket bracket(*this, OnActivate, OnDeactivate);
    if (ArchiveFile().empty()) {
        RaiseError(errRequiredProperty, {}, "ArchiveFile");
        return 0;
    }
    const std::string archive = TargetPath();
    // ArchiveFile is set to the extended name so presentation and events use the path actually
    // written.
    if (archive != ArchiveFile()) SetArchiveFile(archive);
    if (EncryptHeaders) {
        RaiseError(errUnsupportedArcType, archive, "EncryptHeaders");
        return 0;
    }
    if (!SupportsMethod(CompressMethod)) {
        RaiseError(errUnsupportedMethod, archive);
        return 0;
    }
    struct stat st {};
    const bool exists = ::stat(archive.c_str(), &st) == 0;
    if (Switch == swRead) {
        // A missing archive returns 0 without an error. std::max turns PresentArchive's -1 into 0.
        if (exists && RequireHandler(OnRead, "OnRead")) count_ = std::max(0, PresentArchive(archive));
        return count_;
    }
    bool makeWritable = false;
    // Only an existing archive that this writer changes needs OnRead and write consent. A new
    // archive, or a gzip target, goes straight to CompressFiles.
    if (exists && UpdatesExistingArchive() &&
        (!RequireHandler(OnRead, "OnRead") || !MayWrite(archive, &makeWritable)))
        return 0;
    return CompressFiles(archive, makeWritable);
}

}  // namespace norvane
