// A reader over libarchive, for the formats whose decoders the engine takes from it (tar and its
// compressed forms, LHA, Cabinet, RAR, 7z, ISO 9660, cpio, ar/deb, rpm, xar). libarchive does not
// report packed sizes or stored checksums; a format may add them with an enricher that parses
// the entry's own header at the position where libarchive found it.
#pragma once

#include <archive.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/registry.h"
#include "engine/support/file_source.h"

namespace norvane::engine {

struct LibarchiveFormat {
    // Enables the formats and filters this handler reads.
    void (*enable)(struct archive* a);
    // Fills what libarchive leaves out (packed size, CRC, host, DOS attributes, method) from the
    // entry's header, which starts at or after headerPos in the file (archiveStart: where the
    // archive itself starts). May be null; without one, the packed size is the unpacked size
    // (the format keeps no per-entry figure).
    void (*enrich)(const FileSource& file, int64_t archiveStart, int64_t headerPos, TArcEntry* entry);
    // The parts of a volume set that starts with the given file (null: never more than one).
    std::vector<std::string> (*volumes)(const std::string& first) = nullptr;
};

std::unique_ptr<ArchiveReader> OpenLibarchiveReader(const ReaderSource& src, const LibarchiveFormat& format,
                                                    ReadError* err);

// Every filter libarchive has (compressed tar, rpm, ...).
void EnableAllFilters(struct archive* a);

// Which format libarchive would read the file as (archive_format()), or 0 when none of the
// engine-only formats accepts it. Reads at most the first header.
int BidEngineOnlyFormat(const std::string& path, int* filterCode);

}  // namespace norvane::engine
