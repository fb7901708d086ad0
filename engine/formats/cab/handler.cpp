// Microsoft Cabinet (stored, MSZIP, LZX, Quantum) through libarchive. Files share compressed
// folders, so there is no packed size per file (packed = unpacked) and no per-file checksum;
// libarchive checks the data blocks' checksums while decoding.
#include "engine/formats/handlers.h"
#include "engine/formats/libarchive/libarchive_reader.h"

namespace norvane::engine {
namespace {

// No Cabinet writer yet: the self-extracting form is listed and tested only.
constexpr TypeRole kTypes[] = {
    {.type = atCab, .extractor = ExtractorClass::UnCab},
    {.type = atCabExe},
};
constexpr const char* kPatterns[] = {"*.cab"};

void enable(struct archive* a, TArcType) { archive_read_support_format_cab(a); }

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {.enable = enable, .enrich = nullptr, .codePageNames = true}, err);
}

}  // namespace

const FormatHandler kCabHandler = {
    .name = "cab", .types = kTypes, .caps = {.read = true, .test = true}, .openReader = open, .dialogPatterns = kPatterns};

}  // namespace norvane::engine
