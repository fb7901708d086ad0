// TArc2Arc: the converter component (see arc2arc.h).
#include "engine/components/arc2arc.h"

#include "common/temp_file.h"
#include "engine/components/comp_gzip.h"
#include "engine/components/compressors.h"
#include "engine/components/unbase.h"
#include "engine/formats/registry.h"

#include <sys/stat.h>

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

    // The extracted files live in the user's temporary folder; the new archive is made in a
    // folder beside its target so that taking its name is one rename.
    TempFolder work(createTempFolder(TempDir.empty() ? systemTempFolder() : TempDir, "nvc"));
    TempFolder staging(createTempFolder(folderOf(NewArchive), ".nvc"));
    if (work.path().empty() || staging.path().empty()) {
        RaiseError(errCreatingDir, work.path().empty() ? TempDir : folderOf(NewArchive), std::strerror(errno));
        return 0;
    }
    const std::string data = SourceFolder.empty() ? work.path() + "/data" : SourceFolder;
    const std::string made = staging.path() + "/" + baseName(NewArchive);
    int files = 0;
    bool ok = (!SourceFolder.empty() || Extract(data)) && Compress(data, made, &files);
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

bool TArc2Arc::Extract(const std::string& folder) {
    std::unique_ptr<TUnBase> extractor = NewExtractorFor(ArcType());
    if (!extractor) {
        RaiseError(errUnsupportedArcType, ArchiveFile());
        return false;
    }
    bool failed = false;
    // A gzip file holding a tar archive converts as the tar's contents.
    if (auto* gzip = dynamic_cast<TUnGZip*>(extractor.get()))
        gzip->OnNestedTarFile = [](TArcComponent&, const std::string&, bool& unTar) { unTar = true; };
    extractor->SetArchiveFile(ArchiveFile());
    extractor->ExtractDir = folder;
    extractor->FileSpec = {"*.*"};
    extractor->UseStoredDirs = true;
    extractor->CreateStoredDirs = true;
    extractor->OverwriteMode = omSkip;
    extractor->Passwords = Passwords;
    extractor->PasswordAttempts = PasswordAttempts;
    extractor->OnError = [&](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol, int code) {
        failed = true;
        RaiseError(code, file, ext, vol);
    };
    int index = 0;
    extractor->OnBegin = [&](TArcComponent& c, const std::string& name, int, bool&) {
        if (OnExtractBegin) OnExtractBegin(*this, name, index);
        ++index;
        if (CancelRequested()) c.Cancel();
    };
    extractor->OnEnd = [&](TArcComponent&, const std::string& name, bool pass) {
        if (!pass) {
            failed = true;
            RaiseError(errCrcCheck, name);
        }
        if (OnExtractEnd) OnExtractEnd(*this, name);
    };
    extractor->OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { RaiseProgress(f, a); };
    extractor->OnGetPassword = [&](TArcComponent&, const std::string& name, std::string& pw, bool& again) {
        if (OnGetPassword) OnGetPassword(*this, name, pw, again);
        else again = false;
    };
    extractor->OnNextVolume = [&](TArcComponent&, std::string& vol, const std::string& id, bool exists, bool& cancel) {
        if (OnNextVolume) OnNextVolume(*this, vol, id, exists, cancel);
        else cancel = true;
    };
    if (OnExtractActivate) OnExtractActivate(*this);
    extractor->Extract();
    if (OnExtractDeactivate) OnExtractDeactivate(*this);
    if (CancelRequested() && !failed) {
        RaiseError(errUserCanceled, ArchiveFile());
        failed = true;
    }
    return !failed;
}

bool TArc2Arc::Compress(const std::string& folder, const std::string& archive, int* files) {
    const bool gzipAfter = OutArcType == tyTarGzip;
    const TArcType type = gzipAfter ? atTar : TypeOf(OutArcType);
    std::unique_ptr<TCompBase> writer = NewCompressorFor(type);
    // The tar inside a tar.gz is named after the target (the gzip header keeps its name).
    std::string first = archive;
    if (gzipAfter) {
        std::string stem = baseName(archive);
        for (const char* ext : {".tar.gz", ".tgz", ".gz"}) {
            const size_t n = std::strlen(ext);
            if (stem.size() > n && strcasecmp(stem.c_str() + stem.size() - n, ext) == 0) {
                stem.resize(stem.size() - n);
                break;
            }
        }
        first = folderOf(archive) + "/" + stem + ".tar";
        if (first == archive) first = folderOf(archive) + "/" + stem + ".stage.tar";
    }
    bool failed = false;
    auto onError = [&](TArcComponent&, const std::string& file, const std::string& ext, const std::string& vol, int code) {
        failed = true;
        RaiseError(code, file, ext, vol);
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    writer->SetArchiveFile(first);
    writer->SetArcType(type);
    writer->DefaultExt.clear();
    writer->FileSpec = {folder + "/"};
    writer->StoredDirNames = sdRelative;
    writer->StoreEmptySubDirs = true;
    writer->IncludeHiddenDirs = true;
    writer->Attributes = {fsZeroAttr, fsReadOnly, fsHidden, fsSysFile, fsArchive, fsCompressed, fsEncrypted};
    writer->DeleteOptions = doFinal;
    writer->DateAttribute = DateAttribute;
    writer->OnError = onError;
    writer->OnRead = [](TArcComponent&, int, int) {};
    int number = 0;
    // Names as they are stored, without the temporary folder.
    const auto shown = [&folder](const std::string& name) {
        return name.rfind(folder + "/", 0) == 0 ? name.substr(folder.size() + 1) : name;
    };
    writer->OnBegin = [&](TArcComponent& c, const std::string& name, int, bool&) {
        if (OnCompressBegin) OnCompressBegin(*this, shown(name), ++number);
        if (CancelRequested()) c.Cancel();
    };
    writer->OnEnd = [&](TArcComponent&, const std::string& name, bool) {
        if (OnCompressEnd) OnCompressEnd(*this, shown(name));
    };
    writer->OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { RaiseProgress(f, a); };
    if (OnCompressActivate) OnCompressActivate(*this);
    *files = writer->Compress();
    if (!failed && gzipAfter) {
        TGZip gzip;
        gzip.SetArchiveFile(archive);
        gzip.FileSpec = {first};
        gzip.StoredDirNames = sdNone;
        gzip.ConfirmOverwrites = false;
        gzip.OnError = onError;
        gzip.OnRead = [](TArcComponent&, int, int) {};
        gzip.OnProgress = [&](TArcComponent&, uint8_t f, uint8_t a) { RaiseProgress(f, a); };
        if (gzip.Compress() != 1) failed = true;
        ::unlink(first.c_str());
    }
    if (OnCompressDeactivate) OnCompressDeactivate(*this);
    if (!failed && CancelRequested()) {
        RaiseError(errUserCanceled, NewArchive);
        failed = true;
    }
    return !failed;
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
