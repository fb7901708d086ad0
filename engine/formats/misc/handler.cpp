// The formats the engine reads beyond the classic list, all through libarchive: 7z, ISO 9660,
// cpio, ar (Debian packages), rpm and xar. Their types are the engine-only ones.
#include "engine/formats/handlers.h"
#include "engine/formats/libarchive/libarchive_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {at7z, atIso, atCpio, atDeb, atRpm, atXar};

void enable(struct archive* a, TArcType) {
    archive_read_support_format_7zip(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_xar(a);
    EnableSafeFilters(a);
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {enable, nullptr}, err);
}

}  // namespace

const FormatHandler kMiscHandler = {"libarchive", kTypes, {.read = true, .test = true}, open};

}  // namespace norvane::engine
