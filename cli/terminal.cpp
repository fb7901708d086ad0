// Escaping, the progress bar and prompts for norvane-cli.
#include "cli/terminal.h"

#include "common/dos_time.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace norvane::cli {
namespace {

// Monotonic milliseconds, so setting the wall clock cannot stall or hurry the throttle in draw();
// only differences between two readings mean anything.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The lead byte sets the length (below 0x80 one, 110xxxxx two, 1110xxxx three, 11110xxx four,
// anything else invalid), then each continuation byte adds six bits. Example: C3 A9 gives cp =
// 0xC3 & 0x1F = 0x03, then 0x03 << 6 | 0x29 = 0xE9, and the call returns 2. The caller must keep i
// below text.size(), since the lead byte is read unchecked.
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(i);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Smallest code point each length may encode, indexed by len: C0 80 decodes to 0, below 0x80,
    // and is refused as overlong, as are surrogates and values past 0x10FFFF.
    static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isTerminalControl(uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string terminalSafe(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    char escape[16];
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = decodeUtf8(text, i, cp);
        // A byte that starts no valid sequence is escaped alone and the scan resumes at the next
        // byte, so one bad byte cannot swallow the valid text after it.
        if (len == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<uint8_t>(text[i]));
            out += escape;
            ++i;
            continue;
        }
        if (isTerminalControl(cp) && !(keepLineBreaks && (cp == '\n' || cp == '\t'))) {
            std::snprintf(escape, sizeof escape, cp < 0x80 ? "\\x%02x" : "\\u%04x", cp);
            out += escape;
        } else {
            // Printable sequences are copied as their original bytes, not re-encoded from cp.
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string formatDosDateTime(uint32_t value) {
    DosFields f;
    // Nineteen blanks keep the width of "YYYY-MM-DD HH:MM:SS" when the value is 0 or does not
    // split into fields, so columns built from this text stay aligned.
    if (value == 0 || !splitDosDateTime(value, &f)) return std::string(19, ' ');
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

// Keeps the last width-3 characters behind "...". Example: "abc", two three-byte characters and
// "cd" make 7 characters; width 6 gives keep 3 and from = starts[4], so the result is "..." plus
// the second wide character and "cd". Width 3 or less gives keep 0 and returns "..." alone.
std::string FitLabel(std::string_view label, size_t width) {
    // Start offsets of the characters; a byte that starts no valid sequence counts as one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < label.size();) {
        starts.push_back(i);
        uint32_t cp = 0;
        const size_t len = decodeUtf8(label, i, cp);
        i += len ? len : 1;
    }
    if (starts.size() <= width) return std::string(label);
    const size_t keep = width > 3 ? width - 3 : 0;
    const size_t from = keep ? starts[starts.size() - keep] : label.size();
    return "..." + std::string(label.substr(from));
}

// With stderr redirected the bar stays off entirely, so logs get no carriage returns or escape
// codes from draw() or clear().
ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}
ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::setLabel(std::string label) {
    label_ = std::move(label);
    lastDrawMs_ = 0;  // a new item is drawn at once
    draw();
}

void ProgressBar::update(int percent) {
    percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    draw();
}

void ProgressBar::draw() {
    if (!enabled_) return;
    const int64_t now = nowMs();
    if (now - lastDrawMs_ < 100) return;  // a terminal needs no more than ten frames a second
    lastDrawMs_ = now;
    constexpr int kWidth = 30;
    const int filled = percent_ * kWidth / 100;
    const std::string label = FitLabel(label_, 40);
    // \r returns to column 0 and ESC [K erases to the end of the line, so a shorter frame leaves
    // nothing of the longer one before it.
    std::fprintf(stderr, "\r\033[K[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent_, label.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::clear() {
    if (!enabled_ || !shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
    // Resetting the time lets the first frame after a printed line appear at once instead of
    // waiting out the throttle.
    lastDrawMs_ = 0;
}

// Only the first non-blank character counts, lowercased, so "Yes" gives 'y'; blank lines and
// letters outside allowed ask again. At end of input a newline closes the prompt line and 0 is
// returned.
char askLetter(const std::string& question, std::string_view allowed) {
    for (;;) {
        std::cerr << question << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::cerr << "\n";
            return 0;
        }
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos) continue;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[at])));
        if (allowed.find(c) != std::string_view::npos) return c;
    }
}

bool askLine(const std::string& prompt, std::string& line) {
    std::cerr << prompt << std::flush;
    if (!std::getline(std::cin, line)) return false;
    return true;
}

}  // namespace norvane::cli
