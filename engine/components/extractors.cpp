// The extractor classes: which archive types each accepts, the gzip extractor's nested tar, and
// the integrity test's verdicts.
#include "engine/components/unbase.h"

#include "engine/formats/registry.h"
#include "engine/writing/desktop_trash.h"

#include <unistd.h>

namespace norvane {
namespace {

bool isZipFamily(TArcType t) {
    return t == atZip || t == atZipExe || t == atZipMV || t == atZipDS || t == atJar || t == atJarExe;
}

bool isTarFamily(TArcType t) {
    return t == atTar || t == atTarGZip || t == atTarBZip2 || t == atTarXz || t == atTarZstd;
}

}  // namespace

bool TUnBase::AcceptsType(TArcType type) const {
    const engine::FormatHandler* h = engine::HandlerForType(type);
    return h && h->caps.read;
}

bool TUnBase::CorruptHeaders(THeaderTypeState found) {
    bool cancel = false;
    if (OnCorruptZipHeader) OnCorruptZipHeader(*this, found, cancel);
    return cancel;
}

bool TUnBase::NextVolume(std::string& volumeName, const std::string& volumeId, bool exists) {
    bool cancel = !OnNextVolume;
    if (OnNextVolume) OnNextVolume(*this, volumeName, volumeId, exists, cancel);
    return !cancel;
}

bool TUnZip::AcceptsType(TArcType t) const { return isZipFamily(t); }
bool TUnJar::AcceptsType(TArcType t) const { return isZipFamily(t); }
bool TUnTar::AcceptsType(TArcType t) const { return isTarFamily(t); }
bool TUnGZip::AcceptsType(TArcType t) const { return t == atGZip; }
bool TUnLha::AcceptsType(TArcType t) const { return t == atLha || t == atLhaExe || t == atLzh || t == atLzhExe; }
bool TUnCab::AcceptsType(TArcType t) const { return t == atCab || t == atCabExe; }
bool TUnRar::AcceptsType(TArcType t) const { return t == atRar || t == atRarExe; }
bool TUUDecode::AcceptsType(TArcType t) const { return t == atUUE; }
bool TUnArc::AcceptsType(TArcType t) const { return t == atArc || t == atArcExe || t == atPak || t == atPakExe; }
bool TUnACE::AcceptsType(TArcType t) const { return t == atAce || t == atAceExe; }
bool TUnArchive::AcceptsType(TArcType t) const {
    return t == at7z || t == atIso || t == atCpio || t == atDeb || t == atRpm || t == atXar || isTarFamily(t);
}

void TUnGZip::AfterFileExtracted(const std::string& diskPath) {
    TUnTar inner(Name);
    inner.SetArchiveFile(diskPath);
    if (inner.ArcType() != atTar) return;
    bool doUnTar = false;
    if (OnNestedTarFile) OnNestedTarFile(*this, diskPath, doUnTar);
    if (!doUnTar) return;
    // The tar goes into the same destination with the same settings; its events reach this
    // component's handlers, as if one archive were being extracted.
    inner.ExtractDir = ExtractDir;
    inner.UseStoredDirs = UseStoredDirs;
    inner.ConfirmOverwrites = ConfirmOverwrites;
    inner.OverwriteMode = OverwriteMode;
    inner.RestoreFileAttr = RestoreFileAttr;
    inner.CreateStoredDirs = CreateStoredDirs;
    inner.RecurseDirs = true;
    inner.FileSpec = {"*.*"};
    inner.OnError = [this](TArcComponent&, const std::string& f, const std::string& x, const std::string& v, int c) {
        RaiseError(c, f, x, v);
    };
    inner.OnProgress = [this](TArcComponent& sender, uint8_t a, uint8_t b) {
        RaiseProgress(a, b);
        if (CancelRequested()) sender.Cancel();  // the window cancels the component it knows
    };
    if (OnBegin) inner.OnBegin = [this](TArcComponent&, const std::string& f, int n, bool& x) { OnBegin(*this, f, n, x); };
    if (OnEnd) inner.OnEnd = [this](TArcComponent&, const std::string& f, bool pass) { OnEnd(*this, f, pass); };
    if (OnFileExists)
        inner.OnFileExists = [this](TArcComponent&, const std::string& f, std::string& n, TOverwriteMode& m) {
            OnFileExists(*this, f, n, m);
        };
    count_ += inner.Extract();
    const bool deleted = GzTarDeleteOptions == doAllowUndo ? engine::moveToTrash(diskPath)
                                                           : ::unlink(diskPath.c_str()) == 0;
    if (!deleted) RaiseError(errDeletingFiles, diskPath);
}

std::unique_ptr<TUnBase> NewExtractorFor(TArcType type) {
    switch (type) {
        case atZip: case atZipExe: case atZipMV: return std::make_unique<TUnZip>();
        case atJar: return std::make_unique<TUnJar>();
        case atTar: case atTarGZip: case atTarBZip2: case atTarXz: case atTarZstd: return std::make_unique<TUnTar>();
        case atGZip: return std::make_unique<TUnGZip>();
        case atLha: case atLhaExe: case atLzh: case atLzhExe: return std::make_unique<TUnLha>();
        case atCab: return std::make_unique<TUnCab>();
        case atRar: case atRarExe: return std::make_unique<TUnRar>();
        case atUUE: return std::make_unique<TUUDecode>();
        // PAK and self-extracting ACE archives have no extractor in the window's table; both
        // are read like their plain forms rather than extracting nothing.
        case atArc: case atArcExe: case atPak: case atPakExe: return std::make_unique<TUnArc>();
        case atAce: case atAceExe: return std::make_unique<TUnACE>();
        case at7z: case atIso: case atCpio: case atDeb: case atRpm: case atXar: return std::make_unique<TUnArchive>();
        default: return nullptr;
    }
}

bool TZipCheck::CanTest(TArcType type) {
    const engine::FormatHandler* h = engine::HandlerForType(type);
    return h && h->caps.test;
}

void TZipCheck::EntryTested(const std::string& fileName, bool pass) {
    if (OnStatus) OnStatus(*this, fileName, pass);
}

}  // namespace norvane
