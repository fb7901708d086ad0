// TUnBase, the extractor family: extracts the entries matching FileSpec into ExtractDir, or tests
// them (TZipCheck), asking through events about existing files, passwords and nested archives.
// Entry names are outside input: every file is written beneath ExtractDir and nowhere else.
//
// Passwords: the Passwords list is tried in turn, then OnGetPassword is asked up to
// PasswordAttempts times; a rejected password raises 26517 "Invalid password" (and 26522
// "Password failed" when no password opened the entry). Passwords are never logged or kept
// beyond the component's own Passwords list.
#pragma once

#include <memory>

#include "engine/components/component.h"
#include "engine/formats/registry.h"

namespace norvane {

// Existing file on disk: overwrite, skip, or write under NewFileName instead.
using TUnBase_OnFileExists = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                                std::string& NewFileName,
                                                TOverwriteMode& OverwriteMode)>;
using TOnNestedTarFile =
    std::function<void(TArcComponent& Sender, const std::string& FileName, bool& doUnTar)>;
using TOnElapsedTime = std::function<void(TArcComponent& Sender, float ElapsedTime)>;

class TUnBase : public TArcComponent {
public:
    explicit TUnBase(std::string name = "UnBase1") : TArcComponent(std::move(name)) {}

    std::string ExtractDir;
    // Keep the stored folders below ExtractDir (false: every file lands in ExtractDir itself).
    bool UseStoredDirs = true;
    // Ask OnFileExists about an existing file (when assigned); otherwise OverwriteMode decides.
    bool ConfirmOverwrites = false;
    TOverwriteMode OverwriteMode = omSkip;
    // Restore modification times and permissions (read-only; Unix permission bits when stored).
    bool RestoreFileAttr = true;
    // Create folder entries, also empty ones.
    bool CreateStoredDirs = true;
    std::vector<std::string> Passwords;
    int PasswordAttempts = 3;
    // Weigh the whole selection against the free space before anything is written (false: each
    // entry as it comes, for a caller that takes every file away as soon as it is extracted).
    bool WeighWholeSelection = true;
    // Copied from the lister by the window; the extractor reads the archive comment itself.
    int ZipCmntBufSize = 0;

    // Extracts (or, for TZipCheck, tests) the entries matching FileSpec. Returns the number of
    // files processed, readable afterwards as Count(). Errors are raised through OnError.
    int Extract();
    int Count() const { return count_; }

    TOnBegin OnBegin;
    TOnEnd OnEnd;
    TUnBase_OnFileExists OnFileExists;
    TOnGetPassword OnGetPassword;
    TOnNextVolume OnNextVolume;
    TOnCorruptZipHeader OnCorruptZipHeader;
    TOnDiskCancel OnGetZipFirstDisk;
    TOnNamedDisk OnGetZipNextDisk;
    TOnDiskCancel OnGetZipLastDisk;
    TOnElapsedTime OnElapsedTime;

protected:
    // Which extractor this is; the format rows say which types it reads.
    virtual engine::ExtractorClass Class() const { return engine::ExtractorClass::None; }
    // Whether this extractor reads archives of the given type (25244 otherwise): the types the
    // rows give its class; the bare base reads every readable type.
    virtual bool AcceptsType(TArcType type) const;
    // Testing decodes and checks every entry without writing anything.
    virtual bool TestOnly() const { return false; }
    // Called after a file was extracted; TUnGZip looks for a nested tar here.
    virtual void AfterFileExtracted(const std::string& /*diskPath*/) {}
    // The verdict on one entry (extracted or tested); TZipCheck reports it through OnStatus.
    virtual void EntryTested(const std::string& /*fileName*/, bool /*pass*/) {}
    bool CorruptHeaders(THeaderTypeState found) override;
    bool NextVolume(std::string& volumeName, const std::string& volumeId, bool exists) override;

    int count_ = 0;

private:
    friend class ExtractionRun;
};

// One extractor per readable format. They differ only in the archive types they accept, which the
// format rows state (engine/formats/registry.h).
#define NORVANE_EXTRACTOR_CLASS(ClassName, Kind, DefaultName)                                   \
    class ClassName : public TUnBase {                                                         \
    public:                                                                                    \
        explicit ClassName(std::string name = DefaultName) : TUnBase(std::move(name)) {}       \
                                                                                               \
    protected:                                                                                 \
        engine::ExtractorClass Class() const override { return engine::ExtractorClass::Kind; } \
    };

NORVANE_EXTRACTOR_CLASS(TUnZip, UnZip, "UnZip1")
NORVANE_EXTRACTOR_CLASS(TUnJar, UnJar, "UnJar1")
// Also reads the tar types compressed with bzip2, xz, zstd and the other filters.
NORVANE_EXTRACTOR_CLASS(TUnTar, UnTar, "UnTar1")
NORVANE_EXTRACTOR_CLASS(TUnLha, UnLha, "UnLha1")
NORVANE_EXTRACTOR_CLASS(TUnCab, UnCab, "UnCab1")
NORVANE_EXTRACTOR_CLASS(TUnRar, UnRar, "UnRar1")
// ARC and PAK archives and their self-extracting forms.
NORVANE_EXTRACTOR_CLASS(TUnArc, UnArc, "UnArc1")
NORVANE_EXTRACTOR_CLASS(TUnArj, UnArj, "UnArj1")
// ACE archives, self-extracting ones included (their archive starts inside the program).
NORVANE_EXTRACTOR_CLASS(TUnACE, UnACE, "UnACE1")
NORVANE_EXTRACTOR_CLASS(TUnBh, UnBh, "UnBh1")
NORVANE_EXTRACTOR_CLASS(TUnZoo, UnZoo, "UnZoo1")
// The formats the engine reads beyond the classic list (7z, ISO 9660, cpio, deb, rpm, xar).
NORVANE_EXTRACTOR_CLASS(TUnArchive, UnArchive, "UnArchive1")
#undef NORVANE_EXTRACTOR_CLASS

// Extracts the gzip member; when it holds a tar archive, OnNestedTarFile asks whether to unpack
// the tar too (into ExtractDir); the intermediate tar file is then deleted (GzTarDeleteOptions).
class TUnGZip : public TUnBase {
public:
    explicit TUnGZip(std::string name = "UnGZip1") : TUnBase(std::move(name)) {}
    TDeleteOptions GzTarDeleteOptions = doFinal;
    TOnNestedTarFile OnNestedTarFile;
protected:
    engine::ExtractorClass Class() const override { return engine::ExtractorClass::UnGZip; }
    void AfterFileExtracted(const std::string& diskPath) override;
};

class TUUDecode : public TUnBase {
public:
    explicit TUUDecode(std::string name = "UUDecode1") : TUnBase(std::move(name)) {}
    int VolumeStartNum = 0;
protected:
    engine::ExtractorClass Class() const override { return engine::ExtractorClass::UUDecode; }
};

// The extractor of a class (null for None).
std::unique_ptr<TUnBase> NewExtractor(engine::ExtractorClass extractor);

// The extractor that reads archives of the type, as the format rows assign it (UnZip for the ZIP
// types, UnLha for LHA/LZH, ...; none for the self-extracting CAB and JAR forms, tar-in-gzip,
// spanned ZIP and the types without a reader here). Null when there is none. A gzip extractor is
// returned without an OnNestedTarFile handler.
std::unique_ptr<TUnBase> NewExtractorFor(TArcType type);

// Integrity test of every testable type: decodes each matching entry and checks its checksum,
// raising OnBegin, then OnStatus (and OnEnd) with the verdict. Nothing is written to disk.
using TOnStatus = std::function<void(TArcComponent& Sender, const std::string& FileName, bool Pass)>;

class TZipCheck : public TUnBase {
public:
    explicit TZipCheck(std::string name = "ZipCheck1") : TUnBase(std::move(name)) {}
    // Runs the test (Extract() does the same). Returns the number of entries tested.
    int Test() { return Extract(); }
    // Whether the engine can verify archives of this type: its format row can test.
    static bool CanTest(TArcType type);
    TOnStatus OnStatus;
protected:
    bool AcceptsType(TArcType type) const override { return CanTest(type); }
    bool TestOnly() const override { return true; }
    void EntryTested(const std::string& fileName, bool pass) override;
};

}  // namespace norvane
