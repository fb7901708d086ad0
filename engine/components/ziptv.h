// TZipTV, the lister: reads the directory of the archive named by ArchiveFile and presents every
// entry through OnRead, bracketed by OnActivate and OnDeactivate. It also reports the ZIP archive
// comment (length, offset and text), which the window reads from OnActivate on.
#pragma once

#include "engine/components/component.h"

namespace norvane {

class TZipTV : public TArcComponent {
public:
    explicit TZipTV(std::string name = "ZipTV1") : TArcComponent(std::move(name)) {}

    // Present folder entries too (the window builds its folder tree from them).
    bool ShowEmptyDirs = true;

    // Reads the directory: OnActivate, one OnRead per matching entry (CurrentEntry describes it
    // during the call; Offset is where its header starts, Filenum counts from 1), OnDeactivate.
    // Without an OnRead handler nothing is read and OnError reports 25270 "OnRead". Returns the
    // number of entries presented, or -1 on failure (reported through OnError).
    int Activate();

    // The ZIP archive comment of the last archive read (ZIP and JAR types; empty otherwise).
    // Set before OnActivate is raised, kept until ArchiveFile is assigned again.
    int ZipCmntBufSize() const { return static_cast<int>(zipComment_.size()); }
    int64_t ZipCmntOffset() const { return zipCommentOffset_; }
    const std::string& ZipComment() const { return zipComment_; }
    // Archive size in bytes, for the window's comment rule (offset > 0 and < size).
    int64_t ArchiveSize() const { return archiveSize_; }
    // Number of entries presented by the last Activate.
    int Count() const { return count_; }

    TOnRead OnRead;
    TOnCorruptZipHeader OnCorruptZipHeader;
    TOnDiskCancel OnGetZipFirstDisk;
    TOnNamedDisk OnGetZipNextDisk;
    TOnDiskCancel OnGetZipLastDisk;
    TOnNamedDisk OnInsertDisk;
    TOnNextVolume OnNextVolume;

protected:
    bool CorruptHeaders(THeaderTypeState found) override;
    bool NextVolume(std::string& volumeName, const std::string& volumeId, bool exists) override;
    void ArchiveFileChanged() override;

private:
    std::string zipComment_;
    int64_t zipCommentOffset_ = 0;
    int64_t archiveSize_ = 0;
    int count_ = 0;
};

}  // namespace norvane
