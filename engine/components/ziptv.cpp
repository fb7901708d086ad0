// The lister: OnActivate, one OnRead per entry, OnDeactivate; the ZIP comment is known before
// OnActivate so that the window's handler can decide whether the archive has one.
#include "engine/components/ziptv.h"

#include "engine/formats/reader.h"
#include "engine/formats/libarchive/scoped_locale.h"

#include <sys/stat.h>

namespace norvane {
namespace {

bool isZipFamily(TArcType t) {
    return t == atZip || t == atZipExe || t == atJar || t == atJarExe || t == atZipDS || t == atZipMV;
}

}  // namespace

void TZipTV::ArchiveFileChanged() {
    zipComment_.clear();
    zipCommentOffset_ = 0;
    struct ::stat st {};
    archiveSize_ = !ArchiveFile().empty() && ::stat(ArchiveFile().c_str(), &st) == 0 ? st.st_size : 0;
}

bool TZipTV::CorruptHeaders(THeaderTypeState found) {
    bool cancel = false;
    if (OnCorruptZipHeader) OnCorruptZipHeader(*this, found, cancel);
    return cancel;
}

bool TZipTV::NextVolume(std::string& volumeName, const std::string& volumeId, bool exists) {
    bool cancel = !OnNextVolume;
    if (OnNextVolume) OnNextVolume(*this, volumeName, volumeId, exists, cancel);
    return !cancel;
}

int TZipTV::Activate() {
    BeginOperation();
    engine::ScopedUtf8Locale locale;
    count_ = 0;
    if (!RequireHandler(OnRead, "OnRead")) return -1;
    auto reader = OpenReader();
    if (!reader) return -1;
    zipComment_.clear();
    zipCommentOffset_ = 0;
    if (isZipFamily(ArcType())) {
        engine::ArchiveFacts facts = reader->facts();
        zipComment_ = std::move(facts.comment);
        zipCommentOffset_ = facts.commentOffset;
    }
    if (OnActivate) OnActivate(*this);
    const int n = WalkDirectory(*reader, ShowEmptyDirs, [this](int offset, int number) {
        count_ = number;
        OnRead(*this, offset, number);
    });
    if (OnDeactivate) OnDeactivate(*this);
    return n;
}

}  // namespace norvane
