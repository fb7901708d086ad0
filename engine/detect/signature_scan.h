// The signature scan: the last resort for executables and for files nothing else recognised.
// It walks up to eleven 32,768-byte blocks from a start offset and stops at the first archive
// header it finds.
#pragma once

#include <cstdint>

#include "engine/detect/arc_type.h"
#include "engine/detect/file_reader.h"

namespace norvane::detect {

struct ScanHit {
    bool found = false;
    TArcType type = atNA;
    int64_t offset = -1;     // where the archive starts
    bool zipLocal = false;   // a ZIP local header: the end-record search decides the start
};

// Scans from startOffset. A Cabinet header is believed only when the scan starts past 0 (inside
// an executable); at 0 such a hit is dropped together with the rest of its block.
ScanHit ScanForSignatures(FileReader& file, int64_t startOffset);

}  // namespace norvane::detect
