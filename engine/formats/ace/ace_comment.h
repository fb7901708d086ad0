// ACE comments (archive and entry): Huffman-coded bytes with copies from the last place the same
// two-byte sum was seen, preceded by the comment's length.
#pragma once

#include <cstdint>
#include <string>

namespace norvane::engine::ace {

// The comment's bytes; empty when the data is damaged.
std::string DecodeAceComment(const uint8_t* data, size_t size);

}  // namespace norvane::engine::ace
