// UU: characters 0x20..0x60 (0x60 standing for 0), six bits each. XX: the alphabet
// "+-0-9A-Za-z". Base64: RFC 4648 with '=' padding.
#include "engine/formats/uue/uu_codec.h"

#include <cstring>

namespace norvane::engine {
namespace {

constexpr char kXX[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(TextEncoding enc, char c) {
    if (enc == TextEncoding::UU) {
        if (c == '`') return 0;
        if (c >= 0x20 && c < 0x60) return c - 0x20;
        return -1;
    }
    const char* table = enc == TextEncoding::XX ? kXX : kB64;
    const char* p = c ? std::strchr(table, c) : nullptr;
    return p ? static_cast<int>(p - table) : -1;
}

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool DecodeTextLine(TextEncoding enc, std::string_view line, std::vector<uint8_t>* out, bool* end) {
    line = trimEnd(line);
    *end = false;
    if (enc == TextEncoding::Base64) {
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line == "====") {
            *end = true;
            return true;
        }
        uint32_t acc = 0;
        int bits = 0;
        for (char c : line) {
            if (c == '=') break;
            const int v = valueOf(enc, c);
            if (v < 0) return false;
            acc = (acc << 6) | static_cast<uint32_t>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out->push_back(static_cast<uint8_t>(acc >> bits));
            }
        }
        return true;
    }
    if (line.empty()) return false;
    const int count = valueOf(enc, line[0]);
    if (count < 0) return false;
    if (count == 0) {
        *end = true;
        return true;
    }
    line.remove_prefix(1);
    // Some encoders drop trailing blanks; a missing character counts as 0 (a blank in UU).
    const size_t needed = (static_cast<size_t>(count) + 2) / 3 * 4;
    int produced = 0;
    for (size_t i = 0; i < needed && produced < count; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const size_t at = i + static_cast<size_t>(k);
            v[k] = at < line.size() ? valueOf(enc, line[at]) : 0;
            if (v[k] < 0) return false;
        }
        const uint8_t bytes[3] = {static_cast<uint8_t>(v[0] << 2 | v[1] >> 4),
                                  static_cast<uint8_t>((v[1] & 15) << 4 | v[2] >> 2),
                                  static_cast<uint8_t>((v[2] & 3) << 6 | v[3])};
        for (int k = 0; k < 3 && produced < count; ++k, ++produced) out->push_back(bytes[k]);
    }
    return line.size() + 2 >= needed;  // allow the dropped-blank variants above, not missing groups
}

namespace {

// Whether line is a well-formed data line of enc: every character in the alphabet and exactly
// as many characters as its length character announces (a UU encoder may drop trailing blanks).
bool fitsLine(TextEncoding enc, std::string_view line) {
    const int count = valueOf(enc, line[0]);
    if (count < 0) return false;
    for (char c : line.substr(1))
        if (valueOf(enc, c) < 0) return false;
    const size_t needed = (static_cast<size_t>(count) + 2) / 3 * 4;
    const size_t have = line.size() - 1;
    return have == needed || (enc == TextEncoding::UU && have < needed && have + 2 >= needed);
}

}  // namespace

TextEncoding GuessUuOrXx(std::string_view line) {
    line = trimEnd(line);
    if (line.empty()) return TextEncoding::UU;
    // The length character settles it for most lines: 'M' is 45 bytes in UU but 24 in XX, so
    // only one of the two agrees with the line's length.
    const bool uu = fitsLine(TextEncoding::UU, line), xx = fitsLine(TextEncoding::XX, line);
    if (uu != xx) return xx ? TextEncoding::XX : TextEncoding::UU;
    // A full UU line starts with 'M' (45 bytes); the XX length character for 45 is 'h'.
    if (line[0] == 'h') return TextEncoding::XX;
    if (line[0] == 'M') return TextEncoding::UU;
    for (char c : line)
        if (c >= 'a' && c <= 'z') return TextEncoding::XX;
    return TextEncoding::UU;
}

}  // namespace norvane::engine
