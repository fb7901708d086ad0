// The signature table in the order it must be tested: the first row that matches decides.
#include "engine/detect/signature_table.h"

#include <cstring>


namespace norvane::detect {

namespace {

// Self-extracting ARC programs carry their archive right after a stub of this size.
constexpr int64_t kArcStubSize = 7716;

// In plain context this gives the first type and leaves fixedOffset at -1; in embedded context it
// gives the second type and records embeddedOffset.
SignatureMatch pick(SignatureContext context, TArcType plain, TArcType embedded,
                    int64_t embeddedOffset = -1) {
    SignatureMatch m;
    m.matched = true;
    bool isPlain = context == SignatureContext::Plain;
    m.type = isPlain ? plain : embedded;
    if (!isPlain) m.fixedOffset = embeddedOffset;
    return m;
}

bool pair(const uint8_t* b, uint8_t first, uint8_t second) {
    return b[0] == first && b[1] == second;
}

}  // namespace

SignatureMatch ClassifySignature(const uint8_t b[4], SignatureContext context, DetectMode mode) {
    const bool probe = mode == DetectMode::Probe;

    // Rows are tested in order and the first match returns, so the full B7 DF 54 57 signature is
    // decided here before the B7 DF pair further down.
    if (std::memcmp(b, "BH\x05\x07", 4) == 0) return pick(context, atBh, atBhExe);
    if (std::memcmp(b, "Rar!", 4) == 0) return pick(context, atRar, atRarExe);
    if (std::memcmp(b, "PKG5", 4) == 0) return pick(context, atUnknown, atUnknown);
    // In probe mode a Cabinet inside an executable is reported as unsupported, while a plain
    // Cabinet stays atCab.
    if (std::memcmp(b, "MSCF", 4) == 0)
        return pick(context, atCab, probe ? atUnsupported : atCabExe);
    if (std::memcmp(b, "\xB7\xDF\x54\x57", 4) == 0)
        return pick(context, atArc, atArcExe, kArcStubSize);
    if (std::memcmp(b, "\x13\x5D\x65\x8C", 4) == 0) return pick(context, atMsGZ, atUnsupported);

    // An LHA method tag such as "-lh5-" starts at offset 2.
    if (b[2] == '-' && b[3] == 'l') return pick(context, atLha, atLhaExe);

    if (pair(b, 0x1A, 0x02) || pair(b, 0x1A, 0x1E)) return pick(context, atArc, atUnsupported);
    if (pair(b, 0x1A, 0x08) || pair(b, 0x1A, 0x09)) return pick(context, atArc, atArcExe);
    if (pair(b, 0x1A, 0x0A) || pair(b, 0x1A, 0x0B)) return pick(context, atPak, atPakExe);
    if (pair(b, 0x1F, 0x1E) || pair(b, '%', '!') || pair(b, 0x1F, 0x8B) || pair(b, 0x1F, 0x9D) ||
        pair(b, 0x1F, 0x9E) || pair(b, 0x1F, 0xA0))
        return pick(context, atGZip, atUnsupported);
    if (pair(b, 'H', 'A')) return pick(context, atHA, atUnsupported);

    if (b[0] == 'P' && (b[1] == 'K' || b[1] == 'L')) {
        // In engine mode the type stays atNA and zipSet tells the caller which file-based test
        // decides; probe mode answers atZipMV directly.
        if (pair(b + 2, 0x01, 0x02) || pair(b + 2, 0x07, 0x08)) {
            if (probe) return pick(context, atZipMV, atZipMV);
            SignatureMatch m = pick(context, atNA, atNA);
            m.zipSet = b[2] == 0x01 ? ZipSetCheck::AfterEndRecord : ZipSetCheck::Direct;
            return m;
        }
        // These are matched with type atNA, so no later row can claim the bytes.
        if (pair(b + 2, 'G', '4') || pair(b + 2, 'C', 'I')) return pick(context, atNA, atNA);
        return pick(context, atZip, atZipExe);
    }

    if (pair(b, 'Z', 'O')) return pick(context, atZoo, atUnsupported);
    if (pair(b, 0xB7, 0x92) || pair(b, 0xB7, 0xDF)) {
        SignatureMatch m = pick(context, atArcExe, atArcExe, kArcStubSize);
        // pick records an offset only in embedded context, so it is set again here for both
        // contexts: a plain file starting B7 92 is atArcExe at 7716.
        m.fixedOffset = kArcStubSize;
        return m;
    }
    if (pair(b, 0x60, 0xEA)) return pick(context, atArj, atArjExe);
    // When no row matches, matched stays false and fixedOffset stays -1.
    return {};
}

}  // namespace norvane::detect
