// What the catch-all codec sees in a file's bytes: JPEG data, machine code in an ELF or PE file
// (x86 / x86-64 or ARM64), text, data that no coder will shrink, or anything else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::catchall {

enum class Content { Jpeg, X86Code, Arm64Code, Text, Incompressible, Other };

Content classify(const uint8_t* data, size_t size);

// The ELF or PE machine the file is built for, judged from its header alone.
enum class Machine { None, X86, Arm64 };
Machine executableMachine(const uint8_t* data, size_t size);

// True when a sample of the data reads as text: few control bytes other than tabs and line ends
// (UTF-8 and other 8-bit text pass).
bool looksLikeText(const uint8_t* data, size_t size);

}  // namespace norvane::catchall
