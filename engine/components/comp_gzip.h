// TGZip, the gzip writer. gzip holds one file, so every file FileSpec names becomes a gzip file of
// its own: with a single file that is ArchiveFile itself; with several, each goes beside
// ArchiveFile as its own name plus ".gz". An existing target asks OnFileExists while
// ConfirmOverwrites is set (otherwise OverwriteMode decides); a handler may call Cancel(), and
// without a handler nothing is replaced (25270 "OnFileExists"). An existing gzip that holds a tar
// archive is never replaced by the gzip of a file (25244): adding into the tar is not supported.
// A source that is missing, unreadable or changes while read gets no gzip file and is reported.
// Folders are walked for their files; Switch swMove removes the sources afterwards; swRefresh and
// swDelete have no meaning for a gzip file and are refused (25244).
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

using TOnFileExists = std::function<void(TArcComponent& Sender, const std::string& FileName,
                                         TDateTime FileDate, TOverwriteMode& OverwriteMode)>;

class TGZip : public TCompBase {
public:
    explicit TGZip(std::string name = "GZip1")
        : TCompBase(std::move(name), atGZip, ".gz", cmDeflate) {}

    bool ConfirmOverwrites = true;
    TOverwriteMode OverwriteMode = omOverwrite;
    TOnFileExists OnFileExists;
    bool UpdatesExistingArchive() const override { return false; }

protected:
    bool SupportsMethod(TCompressMethod method) const override {
        return method == cmStore || method == cmDeflate;
    }
    int CompressFiles(const std::string& archive, bool makeWritable) override;

private:
    // Where one source goes, and whether an existing target may be replaced (asked).
    std::string TargetFor(const engine::SourceItem& source, const std::string& archive,
                          bool single) const;
    bool MayReplace(const std::string& target, bool* makeWritable);
};

}  // namespace norvane
