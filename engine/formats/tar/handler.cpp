// tar (v7, ustar, GNU, pax, sparse) and its compressed forms, read through libarchive. tar keeps
// no per-entry checksum beyond the header's, and stores data uncompressed: packed = unpacked.
// A tar inside gzip is decoded by the engine's own gzip stream on its way to libarchive, so it is
// listed, extracted and tested in one pass with no inner tar written anywhere.
#include "engine/formats/handlers.h"
#include "engine/formats/gzip/gzip_stream.h"
#include "engine/formats/libarchive/libarchive_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {atTar, atTarGZip, atTarBZip2, atTarXz, atTarZstd};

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

}  // namespace

const FormatHandler kTarHandler = {"tar", kTypes, {.read = true, .test = true, .write = true}, open};

}  // namespace norvane::engine
