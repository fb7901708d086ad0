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

#include "engine/formats/reader.h"
#include "engine/io/byte_stream.h"
#include "engine/io/file_source.h"

namespace norvane::engine {

struct LibarchiveFormat {
    // Enables the formats and filters this handler reads for the given type.
    void (*enable)(struct archive* a, TArcType type);
    // Fills what libarchive leaves out (packed size, CRC, host, DOS attributes, method) from the
    // entry's header, which starts at or after headerPos in the file (archiveStart: where the
    // archive itself starts). May be null; without one, the packed size is the unpacked size
    // (the format keeps no per-entry figure).
    void (*enrich)(const FileSource& file, int64_t archiveStart, int64_t headerPos, TArcEntry* entry);
    // Checks the header libarchive is about to read at headerPos before it trusts its sizes
    // (null: no check). False stops the listing with "Bad file header".
    bool (*plausible)(const FileSource& file, int64_t headerPos) = nullptr;
    // The parts of the volume set that src opens (null: never more than one). May ask for missing
    // parts through src.onNextVolume; sets *err when the set stays short of its end.
    std::vector<std::string> (*volumes)(const ReaderSource& src, ReadError* err) = nullptr;
    // A compressed form the engine decodes itself (a tar inside gzip): the stream libarchive reads
    // in place of the file's bytes from the archive's start, or null to read the file as it is.
    std::unique_ptr<DecodedStream> (*decoded)(TArcType type, const FileSource& file, int64_t start) = nullptr;
    // The format may store names in a code page it does not state (LHA, Cabinet, tar).
    bool codePageNames = false;
    // False when the archive says it is longer than the file (null: no check). It is read as far
    // as it goes, and the damage is reported.
    bool (*whole)(const FileSource& file) = nullptr;
};

std::unique_ptr<ArchiveReader> OpenLibarchiveReader(const ReaderSource& src, const LibarchiveFormat& format,
                                                    ReadError* err);

// The decompression filters the engine lets libarchive stack under a format: bzip2, xz, lzma,
// lzip, zstd, lz4 and rpm. Not gzip and compress: a few hundred bytes of nested gzip members
// make libarchive 3.6 allocate gigabytes while it bids, and gzip files are the engine's own
// reader's anyway (detection gives atGZip for them; a tar inside is unpacked from the file).
void EnableSafeFilters(struct archive* a);

// Which format libarchive would read the file as (archive_format()), or 0 when none of the
// engine-only formats accepts it. Reads at most the first header.
int BidEngineOnlyFormat(const std::string& path, int* filterCode);

}  // namespace norvane::engine
