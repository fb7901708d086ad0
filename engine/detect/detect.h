// Archive type detection: decides a file's TArcType from its bytes, and where inside the file
// the archive starts (non-zero for self-extracting programs). The main program and the probe
// library both use this one procedure; DetectMode selects the probe library's differences.
#pragma once

#include <cstdint>
#include <string>

#include "engine/detect/arc_type.h"

namespace norvane {

enum class DetectMode {
    Engine,  // the engine's answers (the main program)
    Probe,   // libArcProbe: no atCabExe (embedded "MSCF" is atUnsupported), no spanned-set test
             // ("PK" 01 02 / 07 08 are atZipMV at once), and any read failure gives atNA
};

struct Detection {
    TArcType type = atNA;
    // Where the archive starts in the file; -1 when no step of the procedure set it (readers
    // then start at offset 0).
    int64_t startOffset = -1;
    // Where the bytes that decided a plain (non-executable) type were found after leading zero
    // bytes were skipped; -1 when the type came from elsewhere. Lets a reader start at the
    // signature (e.g. 32 zero bytes then "Rar!") when startOffset is unknown.
    int64_t signatureOffset = -1;
    // Position of the ZIP end-of-central-directory record, when the end-record search found one.
    int64_t zipEndRecordOffset = -1;
    // The ZIP end record says the archive is one part of a spanned or split set.
    bool zipSpanned = false;
};

// Examines the file at path. Never throws; a missing file, a folder, a device or a file that
// cannot be opened give atNA. Reads only small, bounded parts of the file.
Detection DetectArchiveType(const std::string& path, DetectMode mode = DetectMode::Engine);

}  // namespace norvane
