// Terminal helpers of norvane-cli: names made harmless for a terminal, the progress bar on
// stderr (only when stderr is a terminal), and one-letter questions answered on stdin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::cli {

// Text from an archive, shown safely: control characters (C0, DEL, C1) and the bidirectional
// overrides that could reorder a line are written as visible escapes (\x1b, \u202e); bytes that
// are not UTF-8 as \xNN. With keepLineBreaks, '\n' and '\t' pass (for comments).
std::string terminalSafe(std::string_view text, bool keepLineBreaks = false);

// Length of the UTF-8 sequence at text[at] with its code point in cp; 0 when it is not valid.
size_t decodeUtf8(std::string_view text, size_t at, uint32_t& cp);
// Code points a terminal acts on: C0 and C1 controls, DEL and the bidirectional overrides.
bool isTerminalControl(uint32_t cp);

// "YYYY-MM-DD HH:MM:SS" for a DOS date and time; 19 blanks when there is none.
std::string formatDosDateTime(uint32_t value);

// The label as the progress bar shows it: at most width characters (code points), the start
// replaced by "..." when it is longer. Never cuts a multi-byte character.
std::string FitLabel(std::string_view label, size_t width);

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    bool enabled() const { return enabled_; }
    void setLabel(std::string label);
    void update(int percent);
    // Removes the bar so that a line can be printed.
    void clear();

private:
    void draw();
    bool enabled_;
    bool shown_ = false;
    std::string label_;
    int percent_ = 0;
    int64_t lastDrawMs_ = 0;
};

// Prints question to stderr and reads one line from stdin until its first letter (lowercased)
// is one of allowed; 0 at the end of input.
char askLetter(const std::string& question, std::string_view allowed);
// Reads one line from stdin after a prompt; false at the end of input.
bool askLine(const std::string& prompt, std::string& line);

}  // namespace norvane::cli
