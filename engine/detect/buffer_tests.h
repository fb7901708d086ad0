// Recognisers that look at the working buffer (the first 32,767 bytes of the file) when no
// signature matched: UUencoded/XXencoded text and a POSIX tar header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detect {

// A line within the first 5000 bytes that starts "begin 6" or "begin 7", or a line starting
// "begin" followed later by a line starting "M" (a full uuencoded line).
bool LooksLikeEncodedText(const uint8_t* data, size_t size);

// The first 512-byte header (or the second, when the first is a volume label) carries a valid
// header checksum. fileSize is the size of the whole file; data holds its first bytes.
bool LooksLikeTar(const uint8_t* data, size_t size, int64_t fileSize);

}  // namespace norvane::detect
