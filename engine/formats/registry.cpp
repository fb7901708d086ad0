// The one list of format rows, the facts derived from them, and the engine's view of a file's
// type: the detection procedure first (a gzip file holding a tar then counts as atTarGZip),
// libarchive's bidders for what it does not recognise.
#include "engine/formats/registry.h"

#include "engine/formats/handlers.h"
#include "engine/formats/arc/arc_reader.h"
#include "engine/formats/gzip/gzip_stream.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <archive.h>

#include <algorithm>
#include <cctype>

namespace norvane::engine {
namespace {

// Order does not matter for lookup (every type belongs to at most one row); it is the order in
// which the open dialog lists the patterns.
const FormatHandler* const kHandlers[] = {
    &kZipHandler,     &kJarHandler,    &kTarHandler,   &kTarGzipHandler,  &kTarBzip2Handler,
    &kTarXzHandler,   &kTarZstdHandler, &kGzipHandler,  &kLhaHandler,      &kArjHandler,
    &kZooHandler,     &kCabHandler,    &kRarHandler,   &kUueHandler,      &kArcHandler,
    &kAceHandler,     &k7zHandler,     &kIsoHandler,   &kCpioHandler,     &kDebHandler,
    &kRpmHandler,     &kXarHandler,    &kBhHandler,
};

TArcType engineOnlyType(int format, int filter) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_7ZIP: return at7z;
        case ARCHIVE_FORMAT_ISO9660: return atIso;
        case ARCHIVE_FORMAT_AR: return atDeb;
        case ARCHIVE_FORMAT_XAR: return atXar;
        case ARCHIVE_FORMAT_CPIO: return filter == ARCHIVE_FILTER_RPM ? atRpm : atCpio;
        case ARCHIVE_FORMAT_TAR:
            switch (filter) {
                case ARCHIVE_FILTER_NONE: return atTar;
                case ARCHIVE_FILTER_BZIP2: return atTarBZip2;
                case ARCHIVE_FILTER_XZ: case ARCHIVE_FILTER_LZMA: case ARCHIVE_FILTER_LZIP: return atTarXz;
                case ARCHIVE_FILTER_ZSTD: case ARCHIVE_FILTER_LZ4: return atTarZstd;
                default: return atTarGZip;
            }
        default: return atNA;
    }
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (suffix.empty() || text.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::span<const FormatHandler* const> AllFormats() { return kHandlers; }

const FormatHandler* HandlerForType(TArcType type) {
    for (const FormatHandler* h : kHandlers)
        for (const TypeRole& role : h->types)
            if (role.type == type) return h;
    return nullptr;
}

const TypeRole* RoleForType(TArcType type) {
    for (const FormatHandler* h : kHandlers)
        for (const TypeRole& role : h->types)
            if (role.type == type) return &role;
    return nullptr;
}

ExtractorClass ExtractorClassFor(TArcType type) {
    const TypeRole* role = RoleForType(type);
    return role && HandlerForType(type)->caps.read ? role->extractor : ExtractorClass::None;
}

bool ExtractorReadsType(ExtractorClass extractor, TArcType type) {
    const FormatHandler* row = HandlerForType(type);
    if (extractor == ExtractorClass::None || !row || !row->caps.read) return false;
    for (const FormatHandler* h : kHandlers)
        for (const TypeRole& role : h->types)
            if (role.extractor == extractor && h->openReader == row->openReader) return true;
    return false;
}

WriterClass WriterClassFor(TArcType type) {
    const TypeRole* role = RoleForType(type);
    return role && HandlerForType(type)->caps.write ? role->writer : WriterClass::None;
}

TArcType TypeForNewArchive(const std::string& path) {
    // The longest matching extension wins, so ".tar.gz" could never be taken for ".gz" alone.
    TArcType best = atNA;
    size_t bestLength = 0;
    for (const FormatHandler* h : kHandlers) {
        if (!h->caps.write) continue;
        for (const TypeRole& role : h->types) {
            if (!role.newArchiveExt || role.writer == WriterClass::None) continue;
            const std::string ext = role.newArchiveExt;
            if (ext.size() > bestLength && endsWithIgnoringCase(path, ext)) {
                best = role.type;
                bestLength = ext.size();
            }
        }
    }
    return best;
}

bool IsWritableType(TArcType type) {
    if (IsEngineOnlyType(type)) return WriterClassFor(type) != WriterClass::None;
    switch (type) {
        case atBh: case atCab: case atGZip: case atJar: case atLha: case atLzh: case atTar:
        case atZip:
            return true;
        default:
            return false;
    }
}

bool IsTestableType(TArcType type) {
    if (IsEngineOnlyType(type)) {
        const FormatHandler* h = HandlerForType(type);
        return h && h->caps.test;
    }
    switch (type) {
        case atAce: case atAceExe: case atArc: case atArcExe: case atArj: case atArjExe:
        case atBh: case atBhExe: case atCab: case atCabExe: case atGZip: case atJar:
        case atLha: case atLhaExe: case atLzh: case atLzhExe: case atRar: case atRarExe:
        case atTar: case atUUE: case atZip: case atZipExe: case atZipDS: case atZipMV:
        case atZoo:
        case atTarGZip:  // a gzip file holding a tar is tested as that tar
            return true;
        default:
            return false;
    }
}

std::vector<std::string> DialogPatterns() {
    std::vector<std::string> patterns;
    for (const FormatHandler* h : kHandlers)
        for (const char* p : h->dialogPatterns)
            if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.emplace_back(p);
    return patterns;
}

Detection DetectForEngine(const std::string& path) {
    Detection d = DetectArchiveType(path);
    if (d.startOffset < 0) d.startOffset = d.signatureOffset > 0 ? d.signatureOffset : 0;
    // A gzip file holding a tar is browsed as that tar; any other gzip file stays one entry.
    if (d.type == atGZip) {
        FileSource file;
        if (file.open(path) && GzipHoldsTar(file, d.startOffset)) d.type = atTarGZip;
    }
    // An ARC archive whose first member is packed or squeezed starts with bytes the procedure
    // does not list; a well-formed chain of member headers is recognised here.
    if ((d.type == atNA || d.type == atUnknown) && LooksLikeArcArchive(path)) {
        d.type = atArc;
        d.startOffset = 0;
        return d;
    }
    if (d.type == atNA || d.type == atUnknown) {
        int filter = 0;
        if (const int format = BidEngineOnlyFormat(path, &filter)) {
            const TArcType t = engineOnlyType(format, filter);
            if (t != atNA) {
                d.type = t;
                d.startOffset = 0;
            }
        }
    }
    return d;
}

}  // namespace norvane::engine
