// The four-byte signature table: what the bytes at a candidate position mean, either at the
// start of an ordinary file (plain) or found inside an executable (embedded).
#pragma once

#include <cstdint>

#include "engine/detect/arc_type.h"
#include "engine/detect/detect.h"

namespace norvane::detect {

enum class SignatureContext { Plain, Embedded };

// What the table says about the bytes; the ZIP set signatures leave the final type to the
// spanned-set test, which the caller runs (it needs the file, not just the bytes).
enum class ZipSetCheck {
    None,
    AfterEndRecord,  // "PK"/"PL" 01 02: run the end-record search, then the spanned-set test
    Direct,          // "PK"/"PL" 07 08: the spanned-set test alone
};

struct SignatureMatch {
    bool matched = false;
    TArcType type = atNA;
    int64_t fixedOffset = -1;  // the archive's place when the signature implies one
    ZipSetCheck zipSet = ZipSetCheck::None;
};

// Tests all four bytes first, then the bytes at offsets 2 and 3, then those at 0 and 1.
SignatureMatch ClassifySignature(const uint8_t bytes[4], SignatureContext context,
                                 DetectMode mode);

}  // namespace norvane::detect
