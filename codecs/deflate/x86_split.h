// A branch converter for x86 and x86-64 code that, unlike the plain branch filter, lifts the
// targets of calls, jumps and conditional jumps out of the code into streams of their own:
// relative operands become absolute targets (big-endian, so equal targets look alike and near
// ones share their first bytes), and whether each candidate opcode was converted is coded with
// adaptive probabilities. Code, call targets and jump targets are then compressed apart with
// LZMA2, which finds far more repetition in each than in the mixture.
//
// Body: u64 size | u32 n1 | code (LZMA2 body, lzma2_coder.h) | u32 n2 | call targets (LZMA2
// body) | u32 n3 | jump targets (LZMA2 body) | the conversion decisions, range-coded, to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::catchall {

// progress sees how far into the data the work has got (now and then); false from it stops the work.
bool encodeX86Split(const uint8_t* data, size_t size, int level, std::vector<uint8_t>* out,
                    const std::function<bool(uint64_t done)>& progress);
// Rebuilds the file from a body held in memory; false when anything does not fit together.
bool decodeX86Split(const uint8_t* body, size_t size, std::vector<uint8_t>* out);

}  // namespace norvane::catchall
