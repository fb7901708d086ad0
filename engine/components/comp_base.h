// TCompBase, the writer family (TZip, TJar, TTar, TGZip): the properties the window sets before
// an operation, Compress() which adds, refreshes, moves or deletes according to Switch, and the
// events the window handles while it runs. The work is done by the format writers under
// engine/formats and the shared update rules of engine/writing; this class turns properties
// into a job and the job's questions into events.
//
// Ownership and lifetimes: as for every component, handlers are called synchronously from inside
// Compress(); strings passed to them live for the call. The password is held only here, is wiped
// when replaced or destroyed, and never appears in an event, an error text or a log.
//
// Behaviour worth knowing:
// - An existing archive needs OnRead (25270 "OnRead" otherwise): after a successful change the
//   writer reads the archive as it now stands and presents every entry through OnRead, with the
//   running count as Filenum, so the window can fill its list from a new archive. The totals of
//   those entries are Count(), UnpackedSizeTotal() and PackedSizeTotal().
// - A read-only archive (no owner write permission) asks OnNonWriteableArchive (25270
//   "OnNonWriteableArchive" without a handler); WriteToFile true writes it and makes it writable.
// - EncryptHeaders is refused with 25244: the protected-header form is no published format and
//   no other program could open such an archive.
// - OnGetPassword, OnClearDisk, OnInsertDisk, OnDiskWriteProtectErr and OnDiskInDrvErr exist for
//   the window but never fire: writers encrypt with Password and never decrypt, and archives are
//   not spanned over removable disks on this platform.
// - TranslateOemChar has no effect: names are written as UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/component.h"
#include "engine/writing/update_run.h"

namespace norvane {

using TOnDeleteFile = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                         int Count, int MaxCount)>;
using TOnRecurseDir = std::function<void(TArcComponent& Sender, const std::string& Directory)>;
using TOnRenameDupeFile = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                             std::string& NewFileName, bool& Rename)>;
using TOnReplaceFile = std::function<void(
    TArcComponent& Sender, const std::string& FileName, const std::string& NewFileName,
    TDateTime Date, TDateTime NewDate, int64_t FileSize, int64_t NewFileSize, int Attr,
    int NewAttr, bool& Replace)>;
using TOnNonWriteableArchive =
    std::function<void(TArcComponent& Sender, const std::string& ArchiveFile, bool& WriteToFile)>;
using TTempFileMoveBegin = std::function<void(TArcComponent& Sender, const std::string& Archive,
                                              const std::string& TempFileName)>;
using TOnClearDisk = std::function<void(TArcComponent& Sender, const std::string& Drive,
                                        int64_t RequiredSpace, int64_t FreeSpace,
                                        int64_t TotalSpace, bool& Cancel)>;
using TOnDiskError = std::function<void(TArcComponent& Sender, bool& Abort)>;

class TCompBase : public TArcComponent {
public:
    ~TCompBase() override;

    TSwitch Switch = swAdd;
    TCompressMethod CompressMethod = cmDeflate;
    TDeflateType DeflateType = dtDeflateN;
    TStoredDirNames StoredDirNames = sdRelative;
    // The date the archive file carries afterwards: daSysDate the time of the write,
    // daMaxFileDate the time of its newest entry, daFileDate the time it had before.
    TDateAttribute DateAttribute = daSysDate;
    bool StoreEmptySubDirs = false;
    bool IncludeHiddenDirs = false;
    bool EncryptHeaders = false;
    // Folder of the temporary archive; empty: the archive's own folder.
    std::string TempDir;
    // Extensions (".ZIP", "gz", any case) whose files are stored without compression.
    std::vector<std::string> StoreFilesOfType;
    // Which files are taken: a hidden file needs fsHidden, a read-only one fsReadOnly.
    TztvFileAttrs Attributes{fsZeroAttr, fsReadOnly, fsArchive, fsCompressed, fsEncrypted};
    TztvFileAttrs AttributesEx;  // kept for the window; no effect
    // Appended to ArchiveFile when it has no extension.
    std::string DefaultExt;
    TDeleteOptions DeleteOptions = doAllowUndo;
    // File-name or path patterns left out while adding.
    std::vector<std::string> ExcludeSpec;
    // Base folder for StoredDirNames sdExplorer_UserDefineDefaultDir (the window sets the folder
    // of the first path it adds; that folder's parent for a folder).
    std::string DefaultDir;

    void SetPassword(const std::string& password);
    const std::string& Password() const { return password_; }

    // Adds, refreshes, moves or deletes (Switch) the paths of FileSpec (files; a folder with a
    // trailing '/'; a wildcard in the last component) into ArchiveFile, or for swDelete the
    // entries FileSpec names ("folder/name", "folder/*.*"). Returns the count of files processed,
    // also readable as Count(); swRead only presents the entries and returns their number.
    int Compress();
    int Count() const { return count_; }
    // Whether an existing ArchiveFile is an archive this writer reads and changes, entries added
    // and deleted (gzip only ever writes whole files).
    virtual bool UpdatesExistingArchive() const { return true; }
    uint64_t UnpackedSizeTotal() const { return unpackedTotal_; }
    // The format writer these properties make, for writing the archive at path (the converter
    // writes with it entry by entry). Null for a family without one (gzip writes whole files) or
    // for properties the format refuses (error raised).
    virtual std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive);
    uint64_t PackedSizeTotal() const { return packedTotal_; }

    TOnRead OnRead;
    TOnBegin OnBegin;
    TOnEnd OnEnd;
    TOnDeleteFile OnDeleteFile;
    TOnRecurseDir OnRecurseDir;
    TOnReplaceFile OnReplaceFile;
    TOnRenameDupeFile OnRenameDupeFile;
    TOnNonWriteableArchive OnNonWriteableArchive;
    TTempFileMoveBegin OnTmpFileMoveBegin;
    TNotifyEvent OnTmpFileMoveEnd;
    TOnProgress OnTmpFileProgress;
    TOnGetPassword OnGetPassword;
    TOnClearDisk OnClearDisk;
    TOnNamedDisk OnInsertDisk;
    TOnDiskError OnDiskWriteProtectErr;
    TOnDiskError OnDiskInDrvErr;

protected:
    TCompBase(std::string name, TArcType type, std::string defaultExt, TCompressMethod method);

    // The compression methods this writer can make (others are refused with 25326).
    virtual bool SupportsMethod(TCompressMethod method) const = 0;
    // Formats that store symbolic links as links (tar); the others store what links point to.
    virtual bool KeepsLinks() const { return false; }
    // The operation proper, after the common checks: one update job with NewFormatWriter's
    // writer. Returns the count of files processed.
    virtual int CompressFiles(const std::string& archive, bool makeWritable);

    // One change of an archive with a format writer, configured from the properties; on success
    // the archive is presented through OnRead.
    int UpdateArchive(const std::string& archive, bool makeWritable,
                      engine::ArchiveFormatWriter& writer);

    void ArchiveFileChanged() override;

    // ArchiveFile with DefaultExt when it has none.
    std::string TargetPath() const;
    // The disk items FileSpec names, with OnRecurseDir and errors raised; leaveOut: the archive.
    std::vector<engine::SourceItem> GatherSources(const std::string& archive);
    // Asks OnNonWriteableArchive about a read-only file. False: leave it alone (error raised).
    bool MayWrite(const std::string& path, bool* makeWritable);
    // Presents every entry of the archive through OnRead and sums its sizes. Returns the number
    // of entries, or -1 (error raised).
    int PresentArchive(const std::string& path);

    // After a move: the sources go to the trash (doAllowUndo) or for good (doFinal).
    void RemoveMovedSources(const std::vector<const engine::SourceItem*>& moved);

    class Events;
    int count_ = 0;

private:
    TArcType writerType_;
    std::string password_;
    uint64_t unpackedTotal_ = 0;
    uint64_t packedTotal_ = 0;
};

}  // namespace norvane
