// The common base: type detection on assignment, the error and progress events, and the directory
// walk that the lister and the writers share.
#include "engine/components/component.h"

#include "common/name_encoding.h"
#include "engine/formats/registry.h"
#include "engine/model/file_spec.h"

#include <climits>
#include <cstdio>

namespace norvane {
namespace {

// A self-extracting type is named by where the detection found the archive: after a program. When
// the file is no program at all (neither a DOS/Windows nor an ELF header), what lies in front is
// more likely a first header too damaged to be recognised, whose entries would be lost without a
// word. ZIP is left out: its directory accounts for every byte in front of the archive.
bool FoundPastDamage(const std::string& path, TArcType type, int64_t startOffset) {
    switch (type) {
        case atAceExe: case atArcExe: case atArjExe: case atBhExe: case atCabExe: case atLhaExe:
        case atLzhExe: case atPakExe: case atRarExe:
            break;
        default:
            return false;
    }
    // An offset of zero or less means nothing lies in front of the archive, so there is no damage
    // to report.
    if (startOffset <= 0) return false;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return false;
    unsigned char head[4] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Only the leading bytes are checked: "MZ" marks a DOS/Windows program and 0x7F "ELF" an ELF
    // one. A file shorter than two bytes counts as neither, so it is reported. A file that cannot
    // be opened is not reported.
    const bool dosProgram = n >= 2 && head[0] == 'M' && head[1] == 'Z';
    const bool elfProgram = n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    return !dosProgram && !elfProgram;
}

}  // namespace

TArcComponent::TArcComponent(std::string name) : Name(std::move(name)) {}

TArcComponent::~TArcComponent() = default;

void TArcComponent::SetArchiveFile(const std::string& path) {
    archiveFile_ = path;
    // An empty path resets the type and offset without running detection.
    if (path.empty()) {
        arcType_ = atNA;
        startOffset_ = 0;
    } else {
        const Detection d = engine::DetectForEngine(path);
        arcType_ = d.type;
        startOffset_ = d.startOffset;
    }
    // This runs after the type and offset are updated, so overrides already see the new archive.
    ArchiveFileChanged();
}

std::string TArcComponent::AttributeString(char fill) const {
    return AttributeText(arcType_, current_.ExternalAttr, current_.HostOS, fill);
}

void TArcComponent::RaiseError(int code, const std::string& fileName, const std::string& extended,
                               const std::string& volumeId) {
    if (OnError) OnError(*this, fileName, extended, volumeId, code);
}

void TArcComponent::RaiseProgress(uint8_t byFile, uint8_t byArchive) {
    if (OnProgress) OnProgress(*this, byFile, byArchive);
}

std::unique_ptr<engine::ArchiveReader> TArcComponent::OpenReader() {
    const engine::FormatHandler* handler = engine::HandlerForType(arcType_);
    // A handler that exists but cannot read is treated like an unknown type. The extended text is
    // the type's name.
    if (!handler || !handler->caps.read || !handler->openReader) {
        RaiseError(errUnsupportedArcType, archiveFile_, ArchiveTypeName(arcType_));
        return nullptr;
    }
    engine::ReaderSource src;
    src.path = archiveFile_;
    src.type = arcType_;
    src.startOffset = startOffset_;
    // Both callbacks capture this and route into the virtual CorruptHeaders and NextVolume, so
    // subclasses answer the reader's questions.
    src.onCorruptHeaders = [this](THeaderTypeState found) { return CorruptHeaders(found); };
    src.onNextVolume = [this](std::string& name, const std::string& id, bool exists) {
        return NextVolume(name, id, exists);
    };
    // The encoding used is recorded even when it is empty. OpenReaderQuietly does not record it.
    src.nameEncoding = NameEncoding.empty() ? ChooseNameEncoding(*handler, src) : NameEncoding;
    archiveNameEncoding_ = src.nameEncoding;
    engine::ReadError err;
    auto reader = handler->openReader(src, &err);
    if (!reader) {
        // A failed open that left no code is still reported, as errUnknown.
        RaiseError(err.code ? err.code : errUnknown, archiveFile_, err.extended);
        return nullptr;
    }
    // The reader opened despite an error, so the error is raised and the reader is still returned.
    // The FoundPastDamage report below may follow as a second error.
    if (err.code) RaiseError(err.code, archiveFile_, err.extended);  // opened past damage
    if (FoundPastDamage(archiveFile_, arcType_, startOffset_))
        RaiseError(errBadFileHeader, archiveFile_,
                   "the archive was found " + std::to_string(startOffset_) +
                       " bytes into a file that is not a program: what lies in front may be a damaged first header");
    return reader;
}

std::string TArcComponent::ChooseNameEncoding(const engine::FormatHandler& handler, const engine::ReaderSource& src) {
    // The first walk asks nobody anything: what it cannot read without help it leaves out.
    engine::ReaderSource quiet = src;
    // The quiet copy reads on past damaged headers and leaves the next-volume callback empty, so
    // the first walk never asks the user anything.
    quiet.onCorruptHeaders = [](THeaderTypeState) { return false; };
    quiet.onNextVolume = nullptr;
    engine::ReadError ignored;
    auto reader = handler.openReader(quiet, &ignored);
    // Either no reader or one whose format says its names are not worth a first walk gives an
    // empty encoding.
    if (!reader || !reader->namesWorthAFirstWalk()) return {};
    std::vector<std::string> names;
    size_t bytes = 0;
    TArcEntry entry;
    // Sampling stops once the collected names reach kNameSampleBytes in total, so the last name
    // may run past it. Empty raw names are skipped and not counted. A read error simply ends the
    // sample.
    while (bytes < kNameSampleBytes && reader->next(&entry, &ignored)) {
        if (entry.RawName.empty()) continue;
        bytes += entry.RawName.size();
        names.push_back(std::move(entry.RawName));
    }
    return names.empty() ? std::string() : DetectNameEncoding(names);
}

std::unique_ptr<engine::ArchiveReader> TArcComponent::OpenReaderQuietly() {
    const engine::FormatHandler* handler = engine::HandlerForType(arcType_);
    if (!handler || !handler->caps.read || !handler->openReader) return nullptr;
    engine::ReaderSource src;
    src.path = archiveFile_;
    src.type = arcType_;
    src.startOffset = startOffset_;
    src.onCorruptHeaders = [](THeaderTypeState) { return false; };
    // Here a missing volume is answered false, which cancels, whereas ChooseNameEncoding leaves
    // the callback empty.
    src.onNextVolume = [](std::string&, const std::string&, bool) { return false; };
    src.nameEncoding = NameEncoding.empty() ? ChooseNameEncoding(*handler, src) : NameEncoding;
    engine::ReadError err;
    // Any open error is discarded. The caller sees only null.
    return handler->openReader(src, &err);
}

bool TArcComponent::MatchesFileSpec(const TArcEntry& entry) const {
    return engine::MatchesFileSpec(FileSpec, entry.FileName, RecurseDirs);
}

int TArcComponent::WalkDirectory(engine::ArchiveReader& reader, bool withDirs,
                                 const std::function<void(int offset, int number)>& onEntry) {
    int number = 0;
    engine::ReadError err;
    while (reader.next(&current_, &err)) {
        // next succeeded but passed over damage, so the damage is reported and the walk continues.
        if (err.code) RaiseError(err.code, archiveFile_, err.extended);  // skipped damage before it
        // Cancellation is checked after each entry is read and before it is presented. The walk
        // then ends with -1 and errUserCanceled.
        if (cancelRequested_) {
            RaiseError(errUserCanceled, archiveFile_);
            return -1;
        }
        // Skipped entries do not advance number, so presented entries are numbered 1, 2, 3…
        // without gaps.
        if (current_.IsDirectory && !withDirs) continue;
        if (!MatchesFileSpec(current_)) continue;
        // onEntry takes an int, so the offset is clamped. A header at 3,000,000,000 is passed as
        // 2147483647.
        const int offset = static_cast<int>(std::min<int64_t>(current_.HeaderOffset, INT_MAX));
        onEntry(offset, ++number);
    }
    // next stopped because of an error rather than at the end, so the result is -1 even if entries
    // were already presented.
    if (err.code) {
        RaiseError(err.code, archiveFile_, err.extended);
        return -1;
    }
    return number;
}

int TArcComponent::ReadArchiveDirectory(const TOnRead& onRead, bool withDirs) {
    BeginOperation();
    // The cancel flag is cleared first, so a missing handler fails without a stale cancel left
    // behind.
    if (!RequireHandler(onRead, "OnRead")) return -1;
    auto reader = OpenReader();
    if (!reader) return -1;
    return WalkDirectory(*reader, withDirs, [&](int offset, int number) { onRead(*this, offset, number); });
}

}  // namespace norvane
