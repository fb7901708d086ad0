// tar (v7, ustar, GNU, pax, sparse) and its compressed forms, read through libarchive. tar keeps
// no per-entry checksum beyond the header's, and stores data uncompressed: packed = unpacked.
#include "engine/formats/handlers.h"
#include "engine/support/libarchive_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {atTar, atTarGZip, atTarBZip2, atTarXz, atTarZstd};

void enable(struct archive* a) {
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    EnableAllFilters(a);
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {enable, nullptr}, err);
}

}  // namespace

const FormatHandler kTarHandler = {"tar", kTypes, {.read = true, .test = true, .write = true}, open};

}  // namespace norvane::engine
