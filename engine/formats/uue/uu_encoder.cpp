// UUencode, XXencode and Base64 lines and the volume plan (see uu_encoder.h).
#include "engine/formats/uue/uu_encoder.h"

#include <cstdio>

namespace norvane::engine {
namespace {

constexpr char kXx[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Zero is written as '`' instead of a blank; values 1..63 become the characters 33..95.
char uuChar(unsigned v) { return v == 0 ? '`' : static_cast<char>(v + 32); }

}  // namespace

size_t TextEncoder::lineLength(size_t n) const {
    // Each started group of three bytes takes four characters; UU and XX add the length character,
    // and all add the line break. For example, 45 bytes give 15 groups, so 1 + 60 + 1 = 62; 57
    // Base64 bytes give 19 groups, so 77.
    const size_t groups = (n + 2) / 3;
    return encoding_ == TextEncoding::Base64 ? groups * 4 + 1 : 1 + groups * 4 + 1;
}

std::string TextEncoder::beginLine(unsigned mode, const std::string& name) const {
    std::string clean = name;
    // A line break in the name would end the begin line early, so control characters are replaced.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
    char m[16];
    // Only the permission bits are kept, printed as at least three octal digits: 0100644 gives
    // "644".
    std::snprintf(m, sizeof m, "%03o", mode & 0777u);
    return std::string(encoding_ == TextEncoding::Base64 ? "begin-base64 " : "begin ") + m + " " + clean + "\n";
}

void TextEncoder::appendLine(const uint8_t* d, size_t n, std::string& out) const {
    const bool b64 = encoding_ == TextEncoding::Base64;
    const bool xx = encoding_ == TextEncoding::XX;
    auto put = [&](unsigned v) { out.push_back(b64 ? kB64[v] : xx ? kXx[v] : uuChar(v)); };
    if (!b64) put(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; i += 3) {
        // The bytes missing from the last group count as zero.
        const unsigned a = d[i], b = i + 1 < n ? d[i + 1] : 0, c = i + 2 < n ? d[i + 2] : 0;
        put(a >> 2);
        put(((a & 3) << 4) | (b >> 4));
        // Base64 pads a short group with '=': one byte gives two characters and "==", two bytes
        // give three characters and "=". UU and XX always write four characters.
        if (b64 && i + 1 >= n) out += "==";
        else {
            put(((b & 15) << 2) | (c >> 6));
            if (b64 && i + 2 >= n) out.push_back('=');
            else put(c & 63);
        }
    }
    out.push_back('\n');
}

std::string TextEncoder::endLines() const {
    switch (encoding_) {
    case TextEncoding::UU: return "`\nend\n";
    case TextEncoding::XX: return "+\nend\n";
    case TextEncoding::Base64: return "====\n";
    }
    return {};
}

VolumePlan PlanVolumes(const TextEncoder& encoder, uint64_t size, size_t beginLength, uint64_t volumeBytes) {
    VolumePlan plan;
    const uint64_t per = encoder.bytesPerLine();
    // This rounds up, so size 0 gives no data lines.
    plan.lines = (size + per - 1) / per;
    const uint64_t full = encoder.lineLength(per);
    // For size 100 at 45 bytes a line, there are 3 lines and the last one carries 10 bytes: 1 + 16
    // + 1 = 18 characters.
    const uint64_t last = size % per == 0 ? full : encoder.lineLength(size % per);
    const uint64_t endLength = encoder.endLines().size();
    plan.volumeStarts.push_back(0);
    if (volumeBytes == 0) return plan;
    // The begin line takes up room in volume 0.
    uint64_t used = beginLength;
    if (used > volumeBytes) return {};
    for (uint64_t line = 0; line < plan.lines; ++line) {
        const uint64_t len = line + 1 == plan.lines ? last : full;
        if (used + len > volumeBytes) {
            if (used == 0) return {};
            plan.volumeStarts.push_back(line);
            used = 0;
        }
        used += len;
    }
    if (used + endLength > volumeBytes) {
        // The closing lines go to a volume of their own.
        if (endLength > volumeBytes) return {};
        // That volume starts after the last data line, so it holds no data.
        plan.volumeStarts.push_back(plan.lines);
    }
    return plan;
}

std::string VolumeName(const std::string& output, size_t index, size_t count) {
    if (count <= 1) return output;
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    // A dot counts as the extension only after the last slash, so "a/b.uue" gives "a/b.002" for
    // index 1.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? output.substr(0, dot) : output;
    char n[24];
    std::snprintf(n, sizeof n, ".%03zu", index + 1);
    return stem + n;
}

}  // namespace norvane::engine
