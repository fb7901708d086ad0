// The ZIP end-record search: finds the end-of-central-directory record near the end of a file
// and from it where the ZIP archive starts, so that a program stub or other leading data in
// front of the archive can be skipped. Accepts the standard "PK" signatures and the engine's
// protected-header "PL" forms.
#pragma once

#include <cstdint>

#include "engine/detect/file_reader.h"
#include "engine/detect/zip_structure.h"

namespace norvane::detect {

struct ZipEndRecord {
    bool found = false;        // an end record was located
    int64_t recordOffset = -1;
    bool spanned = false;      // the record belongs to one part of a spanned or split set
    int64_t start = -1;        // where the archive starts, when the search could tell; else -1
};

// Looks backwards through the last 32,768 bytes of the file (all but its first byte when it is
// shorter) for the end record. When the central directory is not where the record puts it, the
// first local header within the first four 32,768-byte buffers gives the start instead.
ZipEndRecord SearchZipEndRecord(FileReader& file);

}  // namespace norvane::detect
