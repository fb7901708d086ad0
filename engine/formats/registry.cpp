// The one list of format handlers, and the engine's view of a file's type: the detection
// procedure first (a gzip file holding a tar then counts as atTarGZip), libarchive's bidders for
// what it does not recognise.
#include "engine/formats/registry.h"

#include "engine/formats/handlers.h"
#include "engine/formats/arc/arc_reader.h"
#include "engine/formats/gzip/gzip_stream.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <archive.h>

namespace norvane::engine {
namespace {

// Order does not matter for lookup: every type belongs to at most one handler.
const FormatHandler* const kHandlers[] = {
    &kZipHandler, &kTarHandler, &kGzipHandler, &kLhaHandler, &kCabHandler,
    &kRarHandler, &kUueHandler, &kMiscHandler, &kArcHandler, &kAceHandler,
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

}  // namespace

const FormatHandler* HandlerForType(TArcType type) {
    for (const FormatHandler* h : kHandlers)
        for (TArcType t : h->types)
            if (t == type) return h;
    return nullptr;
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
