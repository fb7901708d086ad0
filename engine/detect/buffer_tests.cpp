// The text and tar recognisers. Both run only when no signature matched, so they are
// deliberately simple: a begin line for encoded text, a checksum for tar.
#include "engine/detect/buffer_tests.h"

#include <cstring>

namespace norvane::detect {

namespace {

constexpr size_t kTextWindow = 5000;
constexpr size_t kTarBlock = 512;
constexpr size_t kChecksumAt = 148;
constexpr size_t kChecksumLen = 8;
constexpr size_t kTypeFlagAt = 156;

bool startsWith(const uint8_t* p, size_t avail, const char* text) {
    size_t n = std::strlen(text);
    return avail >= n && std::memcmp(p, text, n) == 0;
}

bool tarChecksumMatches(const uint8_t* h) {
    // The field is octal digits, optionally led by blanks and ended by a NUL or a blank.
    size_t i = 0;
    while (i < kChecksumLen && h[kChecksumAt + i] == ' ') ++i;
    if (i == kChecksumLen || h[kChecksumAt + i] < '0' || h[kChecksumAt + i] > '7') return false;
    uint32_t recorded = 0;
    for (; i < kChecksumLen; ++i) {
        uint8_t c = h[kChecksumAt + i];
        if (c < '0' || c > '7') break;
        recorded = recorded * 8 + (c - '0');
    }
    uint32_t sum = 0;
    for (size_t k = 0; k < kTarBlock; ++k)
        sum += (k >= kChecksumAt && k < kChecksumAt + kChecksumLen) ? ' ' : h[k];
    return sum == recorded;
}

}  // namespace

bool LooksLikeEncodedText(const uint8_t* data, size_t size) {
    if (size > kTextWindow) size = kTextWindow;
    bool armed = false;
    size_t line = 0;
    while (size - line >= 3) {
        const uint8_t* p = data + line;
        size_t avail = size - line;
        if (startsWith(p, avail, "begin 6") || startsWith(p, avail, "begin 7")) return true;
        if (startsWith(p, avail, "begin")) armed = true;
        else if (armed && p[0] == 'M') return true;
        const void* lf = std::memchr(p, '\n', avail);
        if (!lf) break;
        line = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1;
        if (line >= size) break;
    }
    return false;
}

bool LooksLikeTar(const uint8_t* data, size_t size, int64_t fileSize) {
    if (fileSize <= static_cast<int64_t>(kTarBlock) || size < kTarBlock) return false;
    const uint8_t* header = data;
    if (header[kTypeFlagAt] == 'V') {
        if (size < 2 * kTarBlock) return false;
        header = data + kTarBlock;
    }
    return tarChecksumMatches(header);
}

}  // namespace norvane::detect
