// tar (v7, ustar, GNU, pax, sparse) and its compressed forms, read through libarchive; plain tar
// is also written. tar keeps no per-entry checksum beyond the header's and stores data
// uncompressed, so a plain tar's packed size is its unpacked size; inside a compressed tar an
// entry has no packed size of its own. Each compressed form is a row of its own, with its names.
// A tar inside gzip is decoded by the engine's own gzip stream on its way to libarchive, so it is
// listed, extracted and tested in one pass with no inner tar written anywhere.
#include "engine/formats/handlers.h"
#include "engine/formats/gzip/gzip_stream.h"
#include "engine/formats/libarchive/libarchive_reader.h"

namespace norvane::engine {
namespace {

// Only the filter the type names: a tar detected as plain is read as plain.
void enable(struct archive* a, TArcType type) {
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    switch (type) {
        case atTarBZip2: archive_read_support_filter_bzip2(a); break;
        case atTarXz:
            archive_read_support_filter_xz(a);
            archive_read_support_filter_lzma(a);
            archive_read_support_filter_lzip(a);
            break;
        case atTarZstd:
            archive_read_support_filter_zstd(a);
            archive_read_support_filter_lz4(a);
            break;
        default: break;
    }
}

std::unique_ptr<DecodedStream> decoded(TArcType type, const FileSource& file, int64_t start) {
    uint8_t magic[2];
    if (type != atTarGZip || !file.readExact(start, magic, 2) || magic[0] != 0x1F || magic[1] != 0x8B) return nullptr;
    return std::make_unique<GzipStream>(file, start);
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {.enable = enable, .enrich = nullptr, .decoded = decoded, .codePageNames = true}, err);
}

constexpr TypeRole kTarTypes[] = {
    {.type = atTar, .extractor = ExtractorClass::UnTar, .writer = WriterClass::Tar, .newArchiveExt = ".tar"},
};
constexpr const char* kTarPatterns[] = {"*.tar"};

// A gzip file holding a tar (detected as gzip, then found to hold a tar) is read as that tar.
constexpr TypeRole kGzipTypes[] = {{.type = atTarGZip, .extractor = ExtractorClass::UnTar}};
constexpr const char* kGzipPatterns[] = {"*.tar.gz", "*.tgz"};

constexpr TypeRole kBzip2Types[] = {{.type = atTarBZip2, .extractor = ExtractorClass::UnTar}};
constexpr const char* kBzip2Patterns[] = {"*.tar.bz2", "*.tbz2", "*.tbz"};

constexpr TypeRole kXzTypes[] = {{.type = atTarXz, .extractor = ExtractorClass::UnTar}};
constexpr const char* kXzPatterns[] = {"*.tar.xz", "*.txz", "*.tar.lzma", "*.tar.lz"};

constexpr TypeRole kZstdTypes[] = {{.type = atTarZstd, .extractor = ExtractorClass::UnTar}};
constexpr const char* kZstdPatterns[] = {"*.tar.zst", "*.tzst", "*.tar.lz4"};

constexpr FormatCapabilities kCompressedTarCaps = {.read = true, .test = true};

}  // namespace

const FormatHandler kTarHandler = {.name = "tar",
                                   .types = kTarTypes,
                                   .caps = {.read = true, .test = true, .write = true, .packedSizes = true},
                                   .openReader = open,
                                   .dialogPatterns = kTarPatterns};
const FormatHandler kTarGzipHandler = {.name = "tar.gz",
                                       .types = kGzipTypes,
                                       .caps = kCompressedTarCaps,
                                       .openReader = open,
                                       .dialogPatterns = kGzipPatterns};
const FormatHandler kTarBzip2Handler = {.name = "tar.bz2",
                                        .types = kBzip2Types,
                                        .caps = kCompressedTarCaps,
                                        .openReader = open,
                                        .dialogPatterns = kBzip2Patterns};
const FormatHandler kTarXzHandler = {.name = "tar.xz",
                                     .types = kXzTypes,
                                     .caps = kCompressedTarCaps,
                                     .openReader = open,
                                     .dialogPatterns = kXzPatterns};
const FormatHandler kTarZstdHandler = {.name = "tar.zst",
                                       .types = kZstdTypes,
                                       .caps = kCompressedTarCaps,
                                       .openReader = open,
                                       .dialogPatterns = kZstdPatterns};

}  // namespace norvane::engine
