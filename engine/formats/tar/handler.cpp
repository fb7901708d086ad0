// tar (v7, ustar, GNU, pax, sparse) and its compressed forms, read through libarchive. tar keeps
// no per-entry checksum beyond the header's, and stores data uncompressed: packed = unpacked.
#include "engine/formats/handlers.h"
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
        case atTarGZip: archive_read_support_filter_gzip(a); break;
        default: break;
    }
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {enable, nullptr}, err);
}

}  // namespace

const FormatHandler kTarHandler = {"tar", kTypes, {.read = true, .test = true, .write = true}, open};

}  // namespace norvane::engine
