// The extractor classes: which archive types each accepts (as the format rows say), the choice of
// extractor by type, the gzip extractor's nested tar, and the integrity test's verdicts.
#include "engine/components/unbase.h"

#include "engine/formats/registry.h"
#include "engine/writing/desktop_trash.h"

#include <unistd.h>

namespace norvane {

bool TUnBase::AcceptsType(TArcType type) const {
    if (Class() != engine::ExtractorClass::None) return engine::ExtractorReadsType(Class(), type);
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

// Only a file that opens as a plain tar (atTar) is offered to OnNestedTarFile, and doUnTar starts
// false, so without a handler nothing more happens and the extracted file stays on disk.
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
    // The inner run takes every entry of the tar rather than this component's FileSpec, and always
    // recurses into its folders.
    inner.RecurseDirs = true;
    inner.FileSpec = {"*.*"};
    inner.OnError = [this](TArcComponent&, const std::string& f, const std::string& x, const std::string& v, int c) {
        RaiseError(c, f, x, v);
    };
    inner.OnProgress = [this](TArcComponent& sender, uint8_t a, uint8_t b) {
        RaiseProgress(a, b);
        if (CancelRequested()) sender.Cancel();  // the window cancels the component it knows
    };
    // Handlers are forwarded only when assigned; otherwise the inner extractor keeps its own
    // behaviour, for example OverwriteMode deciding about existing files when OnFileExists is
    // unset.
    if (OnBegin) inner.OnBegin = [this](TArcComponent&, const std::string& f, int n, bool& x) { OnBegin(*this, f, n, x); };
    if (OnEnd) inner.OnEnd = [this](TArcComponent&, const std::string& f, bool pass) { OnEnd(*this, f, pass); };
    if (OnFileExists)
        inner.OnFileExists = [this](TArcComponent&, const std::string& f, std::string& n, TOverwriteMode& m) {
            OnFileExists(*this, f, n, m);
        };
    // Count() then holds the gzip member plus every file the nested tar yielded.
    count_ += inner.Extract();
    // The intermediate tar is deleted once the inner run returns, whatever it reported: moved to
    // the desktop trash for doAllowUndo, unlinked for any other option, and errDeletingFiles is
    // raised when either fails.
    const bool deleted = GzTarDeleteOptions == doAllowUndo ? engine::moveToTrash(diskPath)
                                                           : ::unlink(diskPath.c_str()) == 0;
    if (!deleted) RaiseError(errDeletingFiles, diskPath);
}

// Each class maps to its own extractor type; None gives null, so NewExtractorFor returns null for
// types that no class reads.
std::unique_ptr<TUnBase> NewExtractor(engine::ExtractorClass extractor) {
    using engine::ExtractorClass;
    switch (extractor) {
        case ExtractorClass::UnZip: return std::make_unique<TUnZip>();
        case ExtractorClass::UnJar: return std::make_unique<TUnJar>();
        case ExtractorClass::UnTar: return std::make_unique<TUnTar>();
        case ExtractorClass::UnGZip: return std::make_unique<TUnGZip>();
        case ExtractorClass::UnLha: return std::make_unique<TUnLha>();
        case ExtractorClass::UnCab: return std::make_unique<TUnCab>();
        case ExtractorClass::UnRar: return std::make_unique<TUnRar>();
        case ExtractorClass::UUDecode: return std::make_unique<TUUDecode>();
        case ExtractorClass::UnArc: return std::make_unique<TUnArc>();
        case ExtractorClass::UnArj: return std::make_unique<TUnArj>();
        case ExtractorClass::UnACE: return std::make_unique<TUnACE>();
        case ExtractorClass::UnBh: return std::make_unique<TUnBh>();
        case ExtractorClass::UnZoo: return std::make_unique<TUnZoo>();
        case ExtractorClass::UnArchive: return std::make_unique<TUnArchive>();
        case ExtractorClass::None: break;
    }
    return nullptr;
}

std::unique_ptr<TUnBase> NewExtractorFor(TArcType type) { return NewExtractor(engine::ExtractorClassFor(type)); }

// Also serves as TZipCheck's AcceptsType, so a test of a type whose handler cannot test, or that
// has no handler, stops with errUnsupportedArcType before anything is read.
bool TZipCheck::CanTest(TArcType type) {
    const engine::FormatHandler* h = engine::HandlerForType(type);
    return h && h->caps.test;
}

// Called by the extraction run once per entry that reached a verdict; with no OnStatus assigned,
// the verdict is still counted but not reported.
void TZipCheck::EntryTested(const std::string& fileName, bool pass) {
    if (OnStatus) OnStatus(*this, fileName, pass);
}

}  // namespace norvane
