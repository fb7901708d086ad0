// Decoding one line of UUencode, XXencode or Base64 text. The first character of a UU or XX line
// gives the number of bytes it carries; Base64 lines carry as many as their characters say.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace norvane::engine {

enum class TextEncoding { UU, XX, Base64 };

// Appends the line's bytes to out. False when the line holds characters outside the encoding's
// alphabet or fewer characters than its length byte promises. *end is set for the line that
// closes the data (length 0 for UU/XX, "====" for Base64).
bool DecodeTextLine(TextEncoding enc, std::string_view line, std::vector<uint8_t>* out, bool* end);

// Guesses UU or XX from the first data line of a block: XX uses lower-case letters and digits
// in places where UU cannot have them.
TextEncoding GuessUuOrXx(std::string_view firstDataLine);

}  // namespace norvane::engine
