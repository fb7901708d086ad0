// Building the encoders' Huffman codes: optimal code lengths under a length limit (the
// package-merge method) and the canonical codes the decoders expect (in order of length, then
// symbol).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::engine::lzh {

// Code lengths for the frequencies, none longer than maxLength; symbols of frequency 0 get 0.
// With a single used symbol it gets length 1 (callers send such a table in its one-symbol form).
std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint32_t>& freqs, unsigned maxLength);

// Canonical codes for the lengths (right-aligned in the low bits).
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace norvane::engine::lzh
