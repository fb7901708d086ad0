// The common base of every engine component (lister, extractors, run, test, writers): the archive
// it works on and its detected type, the file specification, cancellation, and the events that
// all components share. Components hold properties and raise events; format handlers do the work.
//
// Ownership and lifetimes: a component owns nothing the caller gives it beyond copies of strings.
// Events are std::function members called synchronously on the caller's thread, from inside the
// operation that causes them; a handler must not destroy the component that raised it. Strings
// passed by reference to a handler are valid for the duration of the call only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/entry.h"
#include "engine/model/enums.h"
#include "engine/model/error_codes.h"
#include "engine/detect/arc_type.h"

namespace norvane {

class TArcComponent;
namespace engine {
class ArchiveReader;
struct FormatHandler;
struct ReaderSource;
}

using TNotifyEvent = std::function<void(TArcComponent& Sender)>;
using TOnError = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                    const std::string& ExtendedMsg, const std::string& VolumeID,
                                    int ECode)>;
using TOnProgress =
    std::function<void(TArcComponent& Sender, uint8_t ProgressByFile, uint8_t ProgressByArchive)>;
using TOnRead = std::function<void(TArcComponent& Sender, int Offset, int Filenum)>;
using TOnBegin =
    std::function<void(TArcComponent& Sender, const std::string& FileName, int Count, bool& Extract)>;
using TOnEnd = std::function<void(TArcComponent& Sender, const std::string& FileName, bool CRC_PASS)>;
using TOnGetPassword = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                          std::string& Password, bool& TryAgain)>;
using TOnNextVolume = std::function<void(TArcComponent& Sender, std::string& VolumeName,
                                         const std::string& VolumeID, bool fExists, bool& Cancel)>;
using TOnDiskCancel = std::function<void(TArcComponent& Sender, bool& Cancel)>;
using TOnNamedDisk =
    std::function<void(TArcComponent& Sender, const std::string& VolumeName, bool& Cancel)>;
// An output file exists (gzip's target, an encoder's volume): overwrite or skip it.
using TOnFileExists = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                         TDateTime FileDate, TOverwriteMode& OverwriteMode)>;
using TOnCorruptZipHeader =
    std::function<void(TArcComponent& Sender, THeaderTypeState HeadFlag, bool& Cancel)>;

class TArcComponent {
public:
    explicit TArcComponent(std::string name = {});
    virtual ~TArcComponent();
    TArcComponent(const TArcComponent&) = delete;
    TArcComponent& operator=(const TArcComponent&) = delete;

    // The component's name ("ZipTV1", "UnZip1", ...), used in messages and error lists.
    std::string Name;

    // Assigning examines the file and sets ArcType and StartOffset. A path that does not exist,
    // or cannot be opened, gives atNA; an empty path clears both.
    const std::string& ArchiveFile() const { return archiveFile_; }
    void SetArchiveFile(const std::string& path);
    TArcType ArcType() const { return arcType_; }
    // Writers name the type they make before the archive exists.
    void SetArcType(TArcType type) { arcType_ = type; }
    // Where the archive starts inside the file (non-zero for self-extracting archives).
    int64_t StartOffset() const { return startOffset_; }

    // Entry name patterns ("*.*" for all; '?' and '*' wildcards; a pattern with a folder part
    // matches below that folder). Each line is one pattern.
    std::vector<std::string> FileSpec;
    bool RecurseDirs = true;
    // Stored names are always shown as UTF-8; the property is kept for the window, which sets it.
    bool TranslateOemChar = false;
    // The code page of stored names that are not UTF-8 in formats that do not state it: an iconv
    // name ("GBK", "CP932", "CP866", ...), or empty to choose it for each archive from its names
    // (common/name_encoding.h), which costs a first walk over the entries' headers.
    std::string NameEncoding;
    // The code page the last operation read such names in; empty when the archive had none (or
    // its format cannot hold them).
    const std::string& ArchiveNameEncoding() const { return archiveNameEncoding_; }
    TCpuType CpuType = cptAuto;  // no effect: one code path for every processor

    // The entry being listed, extracted or tested; valid during OnRead, OnBegin, OnEnd,
    // OnFileExists and OnGetPassword.
    const TArcEntry& CurrentEntry() const { return current_; }
    // The attribute text of the current entry for this component's ArcType.
    std::string AttributeString(char fill = '_') const;

    // Asks the running operation to stop at the next entry or data block (the progress window's
    // Cancel). It then ends with error 25443 "User canceled". Cleared when an operation starts.
    void Cancel() { cancelRequested_ = true; }
    bool CancelRequested() const { return cancelRequested_; }

    TOnError OnError;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TOnProgress OnProgress;

protected:
    // Reports through OnError (when assigned).
    void RaiseError(int code, const std::string& fileName, const std::string& extended = {},
                    const std::string& volumeId = {});
    // True when the handler is assigned; otherwise raises 25270 with the handler's name.
    template <typename Handler>
    bool RequireHandler(const Handler& handler, const char* handlerName) {
        if (handler) return true;
        RaiseError(errRequiredEvent, archiveFile_, handlerName);
        return false;
    }
    void RaiseProgress(uint8_t byFile, uint8_t byArchive);

    // Opens the archive with the handler for ArcType, its names read in NameEncoding or the code
    // page chosen for the archive; raises the error and returns null when the type cannot be read
    // or the file is unusable. Damage the reader opened past (a ZIP read from its local headers; an
    // archive found past bytes that are no program) is raised too.
    std::unique_ptr<engine::ArchiveReader> OpenReader();
    // The same reader for a look ahead (what an extraction will need): nothing is raised and no
    // question is asked; null when it cannot be opened.
    std::unique_ptr<engine::ArchiveReader> OpenReaderQuietly();
    // Walks every entry matching FileSpec (directory entries only when withDirs), presenting each
    // as CurrentEntry and calling onEntry(offset, number) with number counting from 1. Returns
    // the number of entries presented, or -1 when the archive could not be read to its end
    // (the error has been raised).
    int WalkDirectory(engine::ArchiveReader& reader, bool withDirs,
                      const std::function<void(int offset, int number)>& onEntry);
    // For writers reading an existing archive's directory: opens it and raises onRead for every
    // entry matching FileSpec, with the running count as Filenum. Without a handler it fails with
    // 25270 "OnRead". Returns the count, or -1 (error raised).
    int ReadArchiveDirectory(const TOnRead& onRead, bool withDirs = true);

    bool MatchesFileSpec(const TArcEntry& entry) const;
    void BeginOperation() { cancelRequested_ = false; }
    // A ZIP reader found damaged headers (found: the intact ones). True cancels the operation;
    // the default reads on from what is left.
    virtual bool CorruptHeaders(THeaderTypeState /*found*/) { return false; }
    // A part of a volume set is missing: the component's OnNextVolume may name it. False cancels.
    virtual bool NextVolume(std::string& /*volumeName*/, const std::string& /*volumeId*/, bool /*exists*/) {
        return false;
    }
    // ArchiveFile was assigned (state tied to the old archive is dropped here).
    virtual void ArchiveFileChanged() {}

    TArcEntry current_;

private:
    // The names a first walk shows are enough to choose from.
    static constexpr size_t kNameSampleBytes = 64 * 1024;
    // The code page of the archive's names that are not UTF-8, from a first walk that asks no
    // questions; empty when there are none or the walk would cost too much.
    std::string ChooseNameEncoding(const engine::FormatHandler& handler, const engine::ReaderSource& src);
    std::string archiveFile_;
    std::string archiveNameEncoding_;
    TArcType arcType_ = atNA;
    int64_t startOffset_ = 0;
    bool cancelRequested_ = false;
};

}  // namespace norvane
