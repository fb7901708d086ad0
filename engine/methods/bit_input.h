// Reads packed bytes as a stream of bits with a 16-bit look-ahead, in either bit order: most
// significant first (the LZ77-plus-Huffman methods of RAR 1.5-4, LHA, ARJ, ZOO, ACE, BlakHole) or
// least significant first (ZIP's shrink, reduce and implode). Past the end of the data it yields
// zeros and notes the overrun, so decoders never read outside their buffer and stop on their own
// once the input is used up.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/byte_stream.h"

namespace norvane::engine {

enum class BitOrder { MsbFirst, LsbFirst };

template <BitOrder Order>
class BasicBitInput {
public:
    // Zero bytes past the data that a decoder may consume before the input counts as exhausted
    // (look-ahead of the bit reader and the range coder's initial bytes).
    static constexpr size_t kSlack = 16;

    explicit BasicBitInput(ByteSource& in) : in_(in), buf_(kBufferSize + kSlack + 8) {}

    // Keeps at least 64 bytes of look-ahead in the buffer; call before decoding each symbol.
    void refill() {
        if (!eof_ && addr_ + 64 > filled_) fill();
    }
    // The next 16 bits, without consuming them: MSB-first, the next bit is bit 15; LSB-first,
    // the next bit is bit 0.
    uint32_t peek16() const {
        if constexpr (Order == BitOrder::MsbFirst) {
            const uint32_t v = (uint32_t{buf_[addr_]} << 16) | (uint32_t{buf_[addr_ + 1]} << 8) | buf_[addr_ + 2];
            return (v >> (8 - bit_)) & 0xFFFF;
        } else {
            const uint32_t v = buf_[addr_] | (uint32_t{buf_[addr_ + 1]} << 8) | (uint32_t{buf_[addr_ + 2]} << 16);
            return (v >> bit_) & 0xFFFF;
        }
    }
    void skip(unsigned bits) {
        bits += bit_;
        addr_ += bits >> 3;
        bit_ = bits & 7;
        if (addr_ > filled_ + kSlack) addr_ = filled_ + kSlack;  // stays inside the buffer
    }
    // The next `bits` (1 to 16) bits as a number, in the stream's own order.
    uint32_t take(unsigned bits) {
        uint32_t v;
        if constexpr (Order == BitOrder::MsbFirst) v = peek16() >> (16 - bits);
        else v = peek16() & ((1u << bits) - 1);
        skip(bits);
        return v;
    }
    void alignToByte() {
        if (bit_) skip(8 - bit_);
    }
    uint8_t byte() { return static_cast<uint8_t>(take(8)); }
    // True once the decoder has read past the end of the data by more than the slack allows.
    bool exhausted() const { return eof_ && addr_ >= filled_ + kSlack; }
    // True once the decoder has consumed bits past the end of the data (the zeros that follow it),
    // which a stream without an end marker never needs.
    bool overrun() const { return eof_ && (addr_ > filled_ || (addr_ == filled_ && bit_ > 0)); }
    bool readError() const { return readError_; }
    // True once any bit past the end of the data has been consumed (look-ahead does not count):
    // a decoder that finished this way made up its last symbols from the padding zeros.
    bool overran() const { return eof_ && (addr_ > filled_ || (addr_ == filled_ && bit_ > 0)); }

private:
    static constexpr size_t kBufferSize = 0x10000;

    void fill() {
        // Keep what is left, then read behind it.
        const size_t left = filled_ > addr_ ? filled_ - addr_ : 0;
        for (size_t i = 0; i < left; ++i) buf_[i] = buf_[addr_ + i];
        filled_ = left;
        addr_ = 0;
        while (filled_ < kBufferSize) {
            const int64_t got = in_.read(buf_.data() + filled_, kBufferSize - filled_);
            if (got <= 0) {
                readError_ = got < 0;
                eof_ = true;
                break;
            }
            filled_ += static_cast<size_t>(got);
        }
        for (size_t i = filled_; i < buf_.size(); ++i) buf_[i] = 0;
    }

    ByteSource& in_;
    std::vector<uint8_t> buf_;
    size_t addr_ = 0, filled_ = 0;
    unsigned bit_ = 0;
    bool eof_ = false, readError_ = false;
};

using BitInput = BasicBitInput<BitOrder::MsbFirst>;
using LsbBitInput = BasicBitInput<BitOrder::LsbFirst>;

}  // namespace norvane::engine
