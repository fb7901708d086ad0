// Reads the packed bits of one RAR 1.5-4.x entry, most significant bit first, as every RAR LZ
// decoder consumes them. Past the end of the data it yields zero bits and remembers that it did, so
// a decoder can tell a clean end from a stream that ran out (damaged or truncated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/formats/rar/unpacker.h"

namespace norvane::engine::rar {

class RarBitReader {
public:
    explicit RarBitReader(PackedInput& in);

    // The next 16 bits, left-aligned as in the format's tables; zero bits past the end.
    uint32_t peek16();
    // Drops n bits (n <= 16) that peek16 has shown.
    void skip(unsigned n) { bit_ += n; }
    // Reads n bits (1 <= n <= 16) as a number.
    uint32_t read(unsigned n);
    // Skips to the next byte boundary.
    void alignToByte() { bit_ = (bit_ + 7) & ~size_t{7}; }
    // True once a decoder has consumed bits the entry does not have, or the input failed.
    bool overrun();
    // True when at least n whole bytes, counted from the byte holding the next bit, remain.
    bool hasBytes(size_t n);

private:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr size_t kLookahead = 4;  // bytes peek16 may touch beyond the current one

    void fill(size_t wanted);

    PackedInput& in_;
    std::vector<uint8_t> buf_;  // kChunk bytes of data followed by kLookahead zero bytes
    size_t end_ = 0;            // valid bytes in buf_
    size_t bit_ = 0;            // position of the next bit in buf_
    bool atEnd_ = false;        // the input has nothing more (or failed)
};

}  // namespace norvane::engine::rar
