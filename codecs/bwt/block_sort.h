// The Burrows-Wheeler transform of a block (libdivsufsort) and its inverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::bwt {

// Writes the transform of in[0..n) to out and returns the primary index, or -1 on failure.
int64_t sortBlock(const uint8_t* in, uint8_t* out, size_t n);

// Rebuilds the block from its transform; false when primary is out of range, or when keepGoing,
// asked every few hundred thousand bytes, says to stop.
bool unsortBlock(const uint8_t* in, uint8_t* out, size_t n, uint32_t primary, const std::function<bool()>& keepGoing);

}  // namespace norvane::bwt
