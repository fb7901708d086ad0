// The formats the engine reads beyond the classic list, all through libarchive: 7z, ISO 9660,
// cpio, ar (Debian packages), rpm and xar, one row each. Their types are the engine-only ones.
// libarchive gives no packed size per entry; the formats that store their files as they are
// (ISO 9660, cpio, ar) have it equal to the unpacked size, the others have none.
#include "engine/formats/handlers.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <cstring>

namespace norvane::engine {
namespace {

// The type was bid by libarchive already; any of these formats may answer.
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

constexpr FormatCapabilities kStoredCaps = {.read = true, .test = true, .packedSizes = true};
constexpr FormatCapabilities kCompressedCaps = {.read = true, .test = true};

constexpr TypeRole k7zTypes[] = {{.type = at7z, .extractor = ExtractorClass::UnArchive}};
constexpr const char* k7zPatterns[] = {"*.7z"};
constexpr TypeRole kIsoTypes[] = {{.type = atIso, .extractor = ExtractorClass::UnArchive}};
constexpr const char* kIsoPatterns[] = {"*.iso"};
constexpr TypeRole kCpioTypes[] = {{.type = atCpio, .extractor = ExtractorClass::UnArchive}};
constexpr const char* kCpioPatterns[] = {"*.cpio"};
constexpr TypeRole kDebTypes[] = {{.type = atDeb, .extractor = ExtractorClass::UnArchive}};
constexpr const char* kDebPatterns[] = {"*.deb"};
constexpr TypeRole kRpmTypes[] = {{.type = atRpm, .extractor = ExtractorClass::UnArchive}};
constexpr const char* kRpmPatterns[] = {"*.rpm"};
constexpr TypeRole kXarTypes[] = {{.type = atXar, .extractor = ExtractorClass::UnArchive}};
constexpr const char* kXarPatterns[] = {"*.xar"};

}  // namespace

const FormatHandler k7zHandler = {
    .name = "7z", .types = k7zTypes, .caps = kCompressedCaps, .openReader = open, .dialogPatterns = k7zPatterns};
const FormatHandler kIsoHandler = {
    .name = "iso", .types = kIsoTypes, .caps = kStoredCaps, .openReader = open, .dialogPatterns = kIsoPatterns};
const FormatHandler kCpioHandler = {
    .name = "cpio", .types = kCpioTypes, .caps = kStoredCaps, .openReader = open, .dialogPatterns = kCpioPatterns};
const FormatHandler kDebHandler = {
    .name = "deb", .types = kDebTypes, .caps = kStoredCaps, .openReader = open, .dialogPatterns = kDebPatterns};
const FormatHandler kRpmHandler = {
    .name = "rpm", .types = kRpmTypes, .caps = kCompressedCaps, .openReader = open, .dialogPatterns = kRpmPatterns};
const FormatHandler kXarHandler = {
    .name = "xar", .types = kXarTypes, .caps = kCompressedCaps, .openReader = open, .dialogPatterns = kXarPatterns};

}  // namespace norvane::engine
