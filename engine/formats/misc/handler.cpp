// The formats the engine reads beyond the classic list, all through libarchive: 7z, ISO 9660,
// cpio, ar (Debian packages), rpm and xar. Their types are the engine-only ones.
#include "engine/formats/handlers.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <cstring>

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

// An ISO 9660 image records its size in its primary volume descriptor: an image cut short loses
// folders and files without libarchive noticing (it reads what is left as an empty image).
bool isoWhole(const FileSource& file) {
    uint8_t pvd[130];
    if (!file.readExact(32768, pvd, sizeof pvd) || std::memcmp(pvd + 1, "CD001", 5) != 0 || pvd[0] != 1) return true;
    const uint64_t blocks = loadLe32(pvd + 80), blockSize = loadLe16(pvd + 128);
    return blocks * blockSize <= static_cast<uint64_t>(file.size());
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    LibarchiveFormat format{enable, nullptr};
    if (src.type == atIso) format.whole = isoWhole;
    return OpenLibarchiveReader(src, format, err);
}

}  // namespace

const FormatHandler kMiscHandler = {"libarchive", kTypes, {.read = true, .test = true}, open};

}  // namespace norvane::engine
