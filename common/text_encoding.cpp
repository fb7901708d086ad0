// Code page and UTF-8 conversions through glibc's iconv.
#include "common/text_encoding.h"

#include "common/iconv_cache.h"

#include <cerrno>
#include <iconv.h>

namespace norvane {
namespace {

// Converts with iconv; on an invalid or incomplete sequence skips one input byte and emits
// `replacement`. `unknown` is the result when iconv does not know the conversion.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    std::string_view unknown) {
    // An unknown conversion yields (iconv_t)-1, and the caller's `unknown` value is returned
    // instead: empty from codePageToUtf8, the input itself from the GBK helpers.
    iconv_t cd = CachedConverter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(unknown);
    std::string out;
    // Four output bytes per input byte plus slack is the first guess; on E2BIG the buffer doubles
    // and the loop resumes where iconv stopped.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t produced = 0;
    while (srcLeft > 0) {
        // The destination pointer is recomputed each pass because a resize may move the buffer.
        char* dst = out.data() + produced;
        size_t dstLeft = out.size() - produced;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // produced is taken from dstLeft after every call, so it stays correct whether iconv
        // succeeded, ran out of room or stopped at a bad byte.
        produced = out.size() - dstLeft;
        // On success iconv has consumed all input, so the loop ends.
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace one byte and go on.
        ++src;
        --srcLeft;
        // The room check comes before replace, so the replacement is written inside the buffer and
        // never past it.
        if (out.size() - produced < replacement.size() + 16) out.resize(out.size() * 2);
        out.replace(produced, replacement.size(), replacement);
        produced += replacement.size();
    }
    // The buffer is trimmed from its allocated size down to the bytes actually produced.
    out.resize(produced);
    return out;
}

// appendUtf8 encodes one code point in 1 to 4 bytes. For example, 0xE9 takes the two-byte branch:
// 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence starting at s[i] (1 to 4), or 0 when it is not one:
// overlong forms, surrogates and values above U+10FFFF are invalid.
size_t sequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A lead byte whose sequence would run past the end of the text is invalid.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // For example, C0 80 decodes to code point 0 in two bytes, which is overlong and rejected.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::string utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    // Conversion stops at count units or at the first zero unit, whichever comes first.
    for (size_t i = 0; i < count && units[i] != 0; ++i) {
        uint32_t c = units[i];
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = sequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string repairedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Each invalid byte becomes its own U+FFFD and scanning resumes at the next byte, so a broken
    // sequence of three bytes yields three replacements.
    for (size_t i = 0; i < s.size();) {
        const size_t len = sequenceLength(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string codePageToUtf8(std::string_view bytes, const char* encoding) {
    return convert("UTF-8", encoding, bytes, "\xEF\xBF\xBD", {});
}

std::string gbkToUtf8(std::string_view gbk) { return convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", gbk); }

std::string utf8ToGbk(std::string_view utf8) {
    // Invalid UTF-8 is refused before iconv. //TRANSLIT lets iconv approximate characters GBK
    // lacks, and what remains becomes '?'.
    if (!isValidUtf8(utf8)) return {};
    return convert("GBK//TRANSLIT", "UTF-8", utf8, "?", utf8);
}

std::string archiveNameToUtf8(std::string_view stored) {
    // Valid UTF-8 is kept as it is even when the same bytes would also decode as GBK.
    if (isValidUtf8(stored)) return std::string(stored);
    return gbkToUtf8(stored);
}

}  // namespace norvane
