// The standard filters of RAR 2.9-4.x streams. The stream carries each filter as a small program;
// every archiver emits the same six programs, so a filter is recognised by its program's length
// and CRC-32 and run as native code. Any other program is not run: its entry counts as damaged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::engine::rar {

enum class StandardFilter { Unknown, E8, E8E9, Itanium, Delta, Rgb, Audio };

// The filters' working memory: the block goes in at offset 0, the result comes out at an offset
// the filter names, always inside this size.
inline constexpr uint32_t kFilterMemorySize = 0x40000;

StandardFilter IdentifyFilter(const uint8_t* code, size_t size);

// Runs a filter over the dataSize bytes at the start of memory (kFilterMemorySize + 4 bytes).
// registers are the program's initial R0..R6; fileOffset is where the block lies in the file.
// False when the parameters are out of range (the entry is damaged).
bool RunStandardFilter(StandardFilter filter, uint8_t* memory, const uint32_t registers[7], uint32_t dataSize,
                       uint32_t fileOffset, uint32_t* outOffset, uint32_t* outSize);

}  // namespace norvane::engine::rar
