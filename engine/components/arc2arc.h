// TArc2Arc: converts an archive of any type the engine reads into a new archive of one of the
// types the engine writes (OutArcType: BlakHole, Cabinet, LHA, ZIP, tar, tar.gz, JAR). The source
// is read once, in its own order (cheap for a solid archive): each entry is extracted into a
// private temporary folder (TempDir, the user's temporary folder when empty), handed at once to
// the writer the format rows name for the target type, and removed, so the folder never holds
// more than the current entry (a Cabinet, whose writer reads its files only at the end, keeps
// them there until then). Links and empty folders follow the files; a hard link, and a symbolic
// link for a format that stores what it points at, whose file has gone by then, gets its data
// from a second reading of the source. The new archive is tested when IntegrityCheck
// is set and the type can be tested, and only then given its name. The temporary folder goes
// afterwards, also after a failure or a cancel.
//
// Events: OnExtractActivate, then OnExtractBegin / OnExtractEnd for every entry as it is read,
// OnExtractDeactivate; then OnCompressActivate, OnCompressBegin / OnCompressEnd for every file
// the new archive received, in its order, OnCompressDeactivate; then the integrity test's.
//
// A source entry that cannot be extracted (a wrong password, damaged data, a missing volume) ends
// the conversion: the engine's error is raised, and no new archive is left behind. An existing
// NewArchive is asked about through OnFileExists (skip without a handler) before any work.
#pragma once

#include "engine/components/unbase.h"
#include "engine/writing/source_gathering.h"

namespace norvane {

using TOnIndexedBegin = std::function<void(TArcComponent& Sender, const std::string& FileName, int Index)>;
using TOnFileName = std::function<void(TArcComponent& Sender, const std::string& FileName)>;

class TArc2Arc : public TArcComponent {
public:
    explicit TArc2Arc(std::string name = "Arc2Arc1") : TArcComponent(std::move(name)) {}

    std::string NewArchive;
    TOutArcType OutArcType = tyBh;
    TOutArcMethod OutArcMethod = amCreateNew;  // adding to an existing archive is not offered
    bool IntegrityCheck = true;
    TDateAttribute DateAttribute = daFileDate;
    bool ConfirmOverwrites = true;
    std::string TempDir;
    std::vector<std::string> Passwords;
    int PasswordAttempts = 3;
    // Contents extracted already (a Vqz source, which VqzLib extracts): used instead of ArchiveFile.
    std::string SourceFolder;

    // The archive type a target index makes, and the extension the dialog gives its name.
    static TArcType TypeOf(TOutArcType target);
    static const char* ExtensionOf(TOutArcType target);
    // Whether the engine has a writer for the target type (false until its format is built).
    static bool CanWrite(TOutArcType target);

    // Runs the conversion. Returns the number of files in the new archive, 0 on failure (the
    // error has been raised; NewArchive is as it was).
    int Convert();
    // Entries the integrity test failed (the new archive is then not kept).
    int FailedTests() const { return failedTests_; }

    TNotifyEvent OnExtractActivate, OnExtractDeactivate;
    TOnIndexedBegin OnExtractBegin;
    TOnFileName OnExtractEnd;
    TNotifyEvent OnCompressActivate, OnCompressDeactivate;
    TOnIndexedBegin OnCompressBegin;
    TOnFileName OnCompressEnd;
    TNotifyEvent OnIntegrityActivate, OnIntegrityDeactivate;
    TOnFileName OnIntegrityBegin;
    std::function<void(TArcComponent& Sender, const std::string& FileName, bool Pass)> OnIntegrityStatus;
    TOnFileName OnRemoveTempfile;
    TOnFileExists OnFileExists;
    TOnGetPassword OnGetPassword;
    TOnNextVolume OnNextVolume;

private:
    struct Sink;
    // Writes the new archive at archive: from the source extracted entry by entry below workFolder,
    // or from SourceFolder.
    bool Write(const std::string& workFolder, const std::string& archive, int* files);
    bool Extract(const std::string& folder, Sink& sink);
    // The settings and handlers every extraction of the source shares.
    void PrepareExtractor(TUnBase& extractor, const std::string& folder);
    // One item into the new archive (false: it failed, error raised); consume: a file goes from
    // the disk once written. PutFile: the file at diskPath, if one is there.
    bool Put(Sink& sink, const engine::SourceItem& item, bool consume);
    bool PutFile(Sink& sink, const std::string& diskPath, const std::string& storedName, bool consume);
    bool PutRemaining(Sink& sink, const std::string& folder);
    // The entries whose file had gone from the disk, from a second reading of the source.
    bool PutCopies(const std::string& folder, Sink& sink);
    bool Test(const std::string& archive);
    int failedTests_ = 0;
};

}  // namespace norvane
