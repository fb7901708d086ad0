// TArc2Arc: the converter component (see arc2arc.h).
#include "engine/components/arc2arc.h"

#include "common/safe_path.h"
#include "common/temp_file.h"
#include "engine/components/comp_gzip.h"
#include "engine/components/compressors.h"
#include "engine/components/convert_output.h"
#include "engine/components/unbase.h"
#include "engine/formats/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>

namespace norvane {
namespace {

namespace fs = std::filesystem;

struct TargetRow {
    TArcType type;
    const char* extension;
};
// By TOutArcType; tar.gz is a tar archive made first and then compressed with gzip.
constexpr TargetRow kTargets[] = {
    {atBh, ".BH"}, {atCab, ".CAB"}, {atLzh, ".LHA"}, {atZip, ".ZIP"}, {atTar, ".TAR"}, {atTarGZip, ".TAR.GZ"}, {atJar, ".JAR"},
};

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The entry a symbolic link stored as `link` points at, when it stays inside the archive (empty
// otherwise, and when the target is not known before the data are read).
std::string linkedEntry(const std::string& link, const std::string& target) {
    if (target.empty() || target[0] == '/') return {};
    const std::string joined = (fs::path(link).parent_path() / target).lexically_normal().string();
    if (joined.empty() || joined == "." || joined.rfind("..", 0) == 0) return {};
    return confineEntryName(joined);
}

// Removes a folder of ours however the conversion ends.
class TempFolder {
public:
    explicit TempFolder(std::string path) : path_(std::move(path)) {}
    ~TempFolder() { remove(); }
    const std::string& path() const { return path_; }
    void remove() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }

private:
    std::string path_;
};

}  // namespace

TArcType TArc2Arc::TypeOf(TOutArcType target) { return kTargets[target].type; }
const char* TArc2Arc::ExtensionOf(TOutArcType target) { return kTargets[target].extension; }

bool TArc2Arc::CanWrite(TOutArcType target) {
    const TArcType type = target == tyTarGzip ? atTar : TypeOf(target);
    return NewCompressorFor(type) != nullptr;
}

int TArc2Arc::Convert() {
    BeginOperation();
    failedTests_ = 0;
    const std::string source = SourceFolder.empty() ? ArchiveFile() : SourceFolder;
    if (source.empty() || NewArchive.empty()) {
        RaiseError(errRequiredProperty, source, source.empty() ? "ArchiveFile" : "NewArchive");
        return 0;
    }
    if (source == NewArchive || sameFile(source, NewArchive)) {
        RaiseError(errSameInOutNames, NewArchive);
        return 0;
    }
    if (SourceFolder.empty() && !NewExtractorFor(ArcType())) {
        RaiseError(errUnsupportedArcType, source);
        return 0;
    }
    if (OutArcType > tyJar || !CanWrite(OutArcType)) {
        RaiseError(errUnsupportedArcType, NewArchive, "the engine does not write this format");
        return 0;
    }
    struct stat st {};
    if (::lstat(NewArchive.c_str(), &st) == 0) {
        TOverwriteMode answer = ConfirmOverwrites ? omSkip : omOverwrite;
        if (ConfirmOverwrites && OnFileExists) OnFileExists(*this, NewArchive, DateTimeFromUnix(st.st_mtime), answer);
        if (answer != omOverwrite) {
            RaiseError(CancelRequested() ? errUserCanceled : errSkippedFile, NewArchive);
            return 0;
        }
    }

    // Extracted entries wait in the user's temporary folder, one at a time; the new archive is
    // made in a folder beside its target so that taking its name is one rename.
    TempFolder work(createTempFolder(TempDir.empty() ? systemTempFolder() : TempDir, "nvc"));
    TempFolder staging(createTempFolder(folderOf(NewArchive), ".nvc"));
    if (work.path().empty() || staging.path().empty()) {
        RaiseError(errCreatingDir, work.path().empty() ? TempDir : folderOf(NewArchive), std::strerror(errno));
        return 0;
    }
    const std::string made = staging.path() + "/" + baseName(NewArchive);
    int files = 0;
    bool ok = Write(work.path(), made, &files);
    if (ok && IntegrityCheck && OutArcType != tyCab) ok = Test(made);
    if (OnRemoveTempfile) OnRemoveTempfile(*this, work.path());
    work.remove();
    if (ok && ::rename(made.c_str(), NewArchive.c_str()) != 0) {
        RaiseError(errCreatingFile, NewArchive, std::strerror(errno));
        ok = false;
    }
    staging.remove();
    return ok ? files : 0;
}

namespace {

// Counts nothing: the extractor's progress stands for the conversion's. Stops on a cancel.
class CancelWatch : public engine::DataProgress {
public:
    explicit CancelWatch(TArcComponent& c) : c_(c) {}
    bool advance(uint64_t) override { return !c_.CancelRequested(); }

private:
    TArcComponent& c_;
};

}  // namespace

// The state of one conversion's writing side: what has gone into the new archive so far.
struct TArc2Arc::Sink {
    ConvertOutput* output = nullptr;
    engine::DataProgress* progress = nullptr;  // lives as long as the writer (which may keep it)
    bool keepSources = false;                // the writer reads its sources only at the end
    bool keepLinks = false;                  // the format stores symbolic links as links
    bool failed = false;                     // the new archive could not be written
    std::set<std::string> taken;             // stored names written
    std::set<std::string> filledFolders;     // folders that held a written file
    std::vector<std::string> written;        // files, in the order written
    // Entries whose data are another entry's that has gone from the disk already (hard links,
    // and symbolic links for a format that stores what they point at): link -> its file.
    std::vector<std::pair<std::string, std::string>> copies;
    time_t newest = 0;
};

bool TArc2Arc::Put(Sink& sink, const engine::SourceItem& item, bool consume) {
    engine::WriteFailure failure;
    if (!sink.output->add(item, item.storedName, *sink.progress, &failure)) {
        RaiseError(CancelRequested() ? errUserCanceled : failure.code, failure.fileName, failure.extended);
        sink.failed = true;
        return false;
    }
    if (item.isFolder()) return true;
    if (consume && !sink.keepSources) ::unlink(item.diskPath.c_str());
    sink.taken.insert(item.storedName);
    sink.written.push_back(item.storedName);
    sink.newest = std::max(sink.newest, item.st.st_mtime);
    const std::string& name = item.storedName;
    for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0; slash = name.rfind('/', slash - 1))
        if (!sink.filledFolders.insert(name.substr(0, slash)).second) break;
    return true;
}

bool TArc2Arc::PutFile(Sink& sink, const std::string& diskPath, const std::string& storedName, bool consume) {
    engine::SourceItem item;
    if (::lstat(diskPath.c_str(), &item.st) != 0 || !S_ISREG(item.st.st_mode)) return true;  // nothing to store
    item.diskPath = diskPath;
    item.storedName = storedName;
    return Put(sink, item, consume);
}

bool TArc2Arc::Write(const std::string& workFolder, const std::string& archive, int* files) {
    const bool gzipAfter = OutArcType == tyTarGzip;
    const TArcType type = gzipAfter ? atTar : TypeOf(OutArcType);
    std::unique_ptr<TCompBase> settings = NewCompressorFor(type);
    settings->OnError = [this](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol,
                               int code) { RaiseError(code, file, ext, vol); };
    std::unique_ptr<engine::ArchiveFormatWriter> format = settings->NewFormatWriter(archive);
    if (!format) return false;
    // The tar inside a tar.gz is named after the target (the gzip header keeps its name).
    std::string inner;
    if (gzipAfter) {
        inner = baseName(archive);
        for (const char* ext : {".tar.gz", ".tgz", ".gz"}) {
            const size_t n = std::strlen(ext);
            if (inner.size() > n && strcasecmp(inner.c_str() + inner.size() - n, ext) == 0) {
                inner.resize(inner.size() - n);
                break;
            }
        }
        inner += ".tar";
    }
    ConvertOutput output(*format, archive);
    CancelWatch watch(*this);
    Sink sink;
    sink.output = &output;
    sink.progress = &watch;
    sink.keepSources = format->readsSourcesAtFinish();
    sink.keepLinks = type == atTar;
    engine::WriteFailure failure;
    if (!output.open(inner, &failure)) {
        RaiseError(failure.code, failure.fileName, failure.extended);
        return false;
    }
    const std::string data = SourceFolder.empty() ? workFolder + "/data" : SourceFolder;
    bool ok = SourceFolder.empty() ? Extract(data, sink) : true;
    // What is left on disk: everything of a folder source, the links and the empty folders; then
    // the links whose files had gone.
    if (ok) ok = PutRemaining(sink, data);
    if (ok && !sink.copies.empty() && SourceFolder.empty()) ok = PutCopies(workFolder + "/links", sink);
    if (ok && !output.close(&failure)) {
        RaiseError(failure.code, failure.fileName, failure.extended);
        ok = false;
    }
    // The new archive's files, told once the source has been read through.
    if (OnCompressActivate) OnCompressActivate(*this);
    int number = 0;
    for (const std::string& name : sink.written) {
        if (OnCompressBegin) OnCompressBegin(*this, name, ++number);
        if (OnCompressEnd) OnCompressEnd(*this, name);
    }
    if (OnCompressDeactivate) OnCompressDeactivate(*this);
    if (ok && CancelRequested()) {
        RaiseError(errUserCanceled, NewArchive);
        ok = false;
    }
    if (ok && DateAttribute == daMaxFileDate && sink.newest > 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {sink.newest, 0}};
        ::utimensat(AT_FDCWD, archive.c_str(), times, 0);
    }
    *files = static_cast<int>(sink.written.size());
    return ok;
}

bool TArc2Arc::PutRemaining(Sink& sink, const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    engine::GatherOptions g;
    g.fileSpec = {folder + "/"};
    g.storedDirNames = sdRelative;
    g.storeEmptySubDirs = true;
    g.includeHiddenDirs = true;
    g.attributes = {fsZeroAttr, fsReadOnly, fsHidden, fsSysFile, fsArchive, fsCompressed, fsEncrypted};
    g.keepLinks = true;  // seen as links here, whatever the format does with them
    engine::GatherEvents events;
    bool failed = false;
    events.error = [&](int code, const std::string& file) {
        failed = true;
        RaiseError(code, file);
    };
    for (const engine::SourceItem& item : engine::gatherSources(g, events)) {
        if (failed || sink.failed) return false;
        if (sink.taken.count(item.storedName)) continue;
        // A folder whose files went into the archive already is no empty folder.
        if (item.isFolder() && sink.filledFolders.count(item.storedName.substr(0, item.storedName.size() - 1))) continue;
        if (item.isLink && !sink.keepLinks) {
            // The format stores what the link points at: a file still here, or one that went
            // into the archive already (fetched again). A link to nothing or to a folder is left.
            engine::SourceItem file = item;
            file.isLink = false;
            file.linkTarget.clear();
            if (::stat(item.diskPath.c_str(), &file.st) == 0) {
                if (S_ISREG(file.st.st_mode) && !Put(sink, file, false)) return false;
                continue;
            }
            const std::string target = linkedEntry(item.storedName, item.linkTarget);
            if (!target.empty() && sink.taken.count(target)) sink.copies.emplace_back(item.storedName, target);
            continue;
        }
        if (!Put(sink, item, false)) return false;
    }
    return !failed && !sink.failed;
}

void TArc2Arc::PrepareExtractor(TUnBase& extractor, const std::string& folder) {
    extractor.SetArchiveFile(ArchiveFile());
    extractor.ExtractDir = folder;
    extractor.FileSpec = {"*.*"};
    extractor.UseStoredDirs = true;
    extractor.CreateStoredDirs = true;
    extractor.OverwriteMode = omSkip;
    extractor.Passwords = Passwords;
    extractor.PasswordAttempts = PasswordAttempts;
    extractor.OnGetPassword = [this](TArcComponent&, const std::string& name, std::string& pw, bool& again) {
        if (OnGetPassword) OnGetPassword(*this, name, pw, again);
        else again = false;
    };
    extractor.OnNextVolume = [this](TArcComponent&, std::string& vol, const std::string& id, bool exists, bool& cancel) {
        if (OnNextVolume) OnNextVolume(*this, vol, id, exists, cancel);
        else cancel = true;
    };
}

bool TArc2Arc::Extract(const std::string& folder, Sink& sink) {
    std::unique_ptr<TUnBase> extractor = NewExtractorFor(ArcType());
    if (!extractor) {
        RaiseError(errUnsupportedArcType, ArchiveFile());
        return false;
    }
    bool failed = false;
    // A gzip file holding a tar archive converts as the tar's contents: they are only there once
    // the member has been extracted, so they are written afterwards.
    auto* gzip = dynamic_cast<TUnGZip*>(extractor.get());
    if (gzip) gzip->OnNestedTarFile = [](TArcComponent&, const std::string&, bool& unTar) { unTar = true; };
    PrepareExtractor(*extractor, folder);
    extractor->WeighWholeSelection = gzip != nullptr || sink.keepSources;  // else one entry at a time
    extractor->OnError = [&](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol, int code) {
        failed = true;
        if (!sink.failed) RaiseError(code, file, ext, vol);  // after a write failure the rest is its echo
    };
    int index = 0;
    extractor->OnBegin = [&](TArcComponent& c, const std::string& name, int, bool& doExtract) {
        if (OnExtractBegin) OnExtractBegin(*this, name, index);
        ++index;
        if (CancelRequested()) c.Cancel();
        const TArcEntry& entry = c.CurrentEntry();
        const std::string stored = confineEntryName(name);
        if (sink.taken.count(stored)) {
            doExtract = false;  // a later entry of the same name: the first one stays, as on disk
        } else if (entry.IsHardlink && !gzip) {
            doExtract = false;
            // Its file has gone from the disk by now: fetched again afterwards.
            const std::string target = confineEntryName(entry.LinkTarget);
            if (!target.empty()) sink.copies.emplace_back(stored, target);
        }
    };
    extractor->OnEnd = [&](TArcComponent& c, const std::string& name, bool pass) {
        if (!pass) {
            failed = true;
            RaiseError(errCrcCheck, name);
        }
        if (OnExtractEnd) OnExtractEnd(*this, name);
        // Straight into the new archive, and off the disk.
        if (pass && !gzip && !sink.failed) {
            const std::string stored = confineEntryName(name);
            if (!PutFile(sink, folder + "/" + stored, stored, true)) c.Cancel();
        }
    };
    extractor->OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { RaiseProgress(f, a); };
    if (OnExtractActivate) OnExtractActivate(*this);
    extractor->Extract();
    if (OnExtractDeactivate) OnExtractDeactivate(*this);
    if (CancelRequested() && !failed && !sink.failed) {
        RaiseError(errUserCanceled, ArchiveFile());
        failed = true;
    }
    return !failed && !sink.failed;
}

bool TArc2Arc::PutCopies(const std::string& folder, Sink& sink) {
    // The files the links share, extracted once more (quietly: they were told about already),
    // each written under its links' names as it comes.
    std::map<std::string, std::vector<std::string>> linksTo;
    for (const auto& [link, target] : sink.copies)
        if (!sink.taken.count(link)) linksTo[target].push_back(link);
    std::unique_ptr<TUnBase> extractor = NewExtractorFor(ArcType());
    bool failed = false;
    PrepareExtractor(*extractor, folder);
    extractor->WeighWholeSelection = false;
    extractor->OnError = [&](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol, int code) {
        failed = true;
        if (!sink.failed) RaiseError(code, file, ext, vol);
    };
    extractor->OnBegin = [&](TArcComponent& c, const std::string& name, int, bool& doExtract) {
        const TArcEntry& entry = c.CurrentEntry();
        doExtract = linksTo.count(confineEntryName(name)) > 0 && !entry.IsHardlink && !entry.IsSymlink;
        if (CancelRequested()) c.Cancel();
    };
    extractor->OnEnd = [&](TArcComponent& c, const std::string& name, bool pass) {
        const std::string target = confineEntryName(name);
        auto it = linksTo.find(target);
        if (!pass || it == linksTo.end() || sink.failed) return;
        for (const std::string& link : it->second)
            if (!sink.taken.count(link) && !PutFile(sink, folder + "/" + target, link, false)) c.Cancel();
        if (!sink.keepSources) ::unlink((folder + "/" + target).c_str());
        linksTo.erase(it);
    };
    extractor->Extract();
    if (failed || sink.failed) return false;
    if (!linksTo.empty()) {
        RaiseError(errSkippedFile, linksTo.begin()->second.front(), "link target not extracted: " + linksTo.begin()->first);
        return false;
    }
    return true;
}

bool TArc2Arc::Test(const std::string& archive) {
    TZipCheck check;
    bool failed = false;
    check.SetArchiveFile(archive);
    check.FileSpec = {"*.*"};
    if (!TZipCheck::CanTest(check.ArcType())) return true;  // no test for this type
    check.OnError = [&](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol, int code) {
        failed = true;
        RaiseError(code, file, ext, vol);
    };
    check.OnBegin = [&](TArcComponent&, const std::string& name, int, bool&) {
        if (OnIntegrityBegin) OnIntegrityBegin(*this, name);
    };
    check.OnStatus = [&](TArcComponent&, const std::string& name, bool pass) {
        if (!pass) ++failedTests_;
        if (OnIntegrityStatus) OnIntegrityStatus(*this, name, pass);
    };
    check.OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { RaiseProgress(f, a); };
    if (OnIntegrityActivate) OnIntegrityActivate(*this);
    check.Test();
    if (OnIntegrityDeactivate) OnIntegrityDeactivate(*this);
    if (failedTests_ > 0 && !failed) RaiseError(errCrcCheck, NewArchive);
    return !failed && failedTests_ == 0;
}

}  // namespace norvane
