// Deflate64 ("enhanced deflate", ZIP method 9), which zlib does not decode: deflate with a 64 KiB
// window, length code 285 carrying 16 extra bits, and distance codes 30 and 31. A plain canonical
// Huffman decoder, bit by bit; the method is rare enough that clarity beats speed here.
#include "engine/methods/decoders.h"

#include <cstring>
#include <vector>

namespace norvane::engine {
namespace {

constexpr int kMaxBits = 15;
constexpr size_t kWindow = 65536;
constexpr size_t kFlushAt = kWindow + 256 * 1024;

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,   25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,  1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

struct Huffman {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[320];
};

enum class Stop { None, Corrupt, Truncated, ReadError, Stopped };

class Inflater {
public:
    Inflater(ByteSource& in, DataSink& out) : in_(in), out_(out), inBuf_(64 * 1024), win_(kFlushAt) {}

    Stop run() {
        int last = 0;
        do {
            last = static_cast<int>(bits(1));
            const uint32_t type = bits(2);
            if (stop_ != Stop::None) return stop_;
            if (type == 0) stored();
            else if (type == 1) fixed();
            else if (type == 2) dynamic();
            else stop_ = Stop::Corrupt;
            if (stop_ != Stop::None) return stop_;
        } while (!last);
        flush(pos_);
        return stop_;
    }

private:
    bool fill() {
        if (inPos_ < inLen_) return true;
        const int64_t got = in_.read(inBuf_.data(), inBuf_.size());
        if (got < 0) {
            stop_ = Stop::ReadError;
            return false;
        }
        if (got == 0) {
            stop_ = Stop::Truncated;
            return false;
        }
        inPos_ = 0;
        inLen_ = static_cast<size_t>(got);
        return true;
    }

    // Returns 0 once an error has been recorded; callers check stop_ at block boundaries and
    // inside loops, so a broken stream never spins.
    uint32_t bits(int need) {
        while (bitCount_ < need) {
            if (stop_ != Stop::None || !fill()) return 0;
            bitBuf_ |= static_cast<uint64_t>(inBuf_[inPos_++]) << bitCount_;
            bitCount_ += 8;
        }
        const uint32_t v = static_cast<uint32_t>(bitBuf_ & ((uint64_t{1} << need) - 1));
        bitBuf_ >>= need;
        bitCount_ -= need;
        return v;
    }

    void put(uint8_t byte) {
        win_[pos_++] = byte;
        if (pos_ == kFlushAt) slide();
    }

    void flush(size_t upTo) {
        if (upTo > flushed_ && stop_ == Stop::None && !out_.write(win_.data() + flushed_, upTo - flushed_))
            stop_ = Stop::Stopped;
        flushed_ = upTo;
    }

    // Hands the output to the sink and keeps the last 64 KiB as history.
    void slide() {
        flush(pos_);
        std::memmove(win_.data(), win_.data() + pos_ - kWindow, kWindow);
        pos_ = flushed_ = kWindow;
    }

    void stored() {
        bitBuf_ >>= bitCount_ % 8;
        bitCount_ -= bitCount_ % 8;
        const uint32_t len = bits(16);
        const uint32_t nlen = bits(16);
        if (stop_ != Stop::None) return;
        if ((len ^ 0xFFFF) != nlen) {
            stop_ = Stop::Corrupt;
            return;
        }
        for (uint32_t i = 0; i < len && stop_ == Stop::None; ++i) put(static_cast<uint8_t>(bits(8)));
    }

    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= static_cast<int>(bits(1));
            if (stop_ != Stop::None) return -1;
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

    // Builds the decoding tables; false for an over-subscribed code.
    static bool construct(Huffman& h, const uint8_t* lengths, int n) {
        std::memset(h.count, 0, sizeof h.count);
        for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
        if (h.count[0] == n) return true;  // no codes: only an error if one is used
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left <<= 1;
            left -= h.count[len];
            if (left < 0) return false;
        }
        uint16_t offs[kMaxBits + 1];
        offs[1] = 0;
        for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<uint16_t>(s);
        return true;
    }

    void codes(const Huffman& lencode, const Huffman& distcode) {
        for (;;) {
            const int sym = decode(lencode);
            if (sym < 0) {
                if (stop_ == Stop::None) stop_ = Stop::Corrupt;
                return;
            }
            if (sym < 256) {
                put(static_cast<uint8_t>(sym));
                if (stop_ != Stop::None) return;
                continue;
            }
            if (sym == 256) return;
            const int li = sym - 257;
            if (li >= 29) {
                stop_ = Stop::Corrupt;
                return;
            }
            const uint32_t len = kLenBase[li] + bits(kLenExtra[li]);
            const int dsym = decode(distcode);
            if (dsym < 0 || dsym >= 32) {
                if (stop_ == Stop::None) stop_ = Stop::Corrupt;
                return;
            }
            const uint32_t dist = kDistBase[dsym] + bits(kDistExtra[dsym]);
            if (stop_ != Stop::None) return;
            if (dist > pos_) {
                stop_ = Stop::Corrupt;  // reaches before the first byte of output
                return;
            }
            for (uint32_t i = 0; i < len; ++i) {
                put(win_[pos_ - dist]);
                if (stop_ != Stop::None) return;
            }
        }
    }

    struct FixedCodes {
        Huffman lencode, distcode;
        FixedCodes() {
            uint8_t lengths[320];
            int s = 0;
            for (; s < 144; ++s) lengths[s] = 8;
            for (; s < 256; ++s) lengths[s] = 9;
            for (; s < 280; ++s) lengths[s] = 7;
            for (; s < 288; ++s) lengths[s] = 8;
            construct(lencode, lengths, 288);
            for (s = 0; s < 32; ++s) lengths[s] = 5;
            construct(distcode, lengths, 32);
        }
    };

    void fixed() {
        static const FixedCodes codesTable;
        codes(codesTable.lencode, codesTable.distcode);
    }

    void dynamic() {
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int nlen = static_cast<int>(bits(5)) + 257;
        const int ndist = static_cast<int>(bits(5)) + 1;
        const int ncode = static_cast<int>(bits(4)) + 4;
        if (stop_ != Stop::None) return;
        if (nlen > 288) {
            stop_ = Stop::Corrupt;
            return;
        }
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(bits(3));
        Huffman lencode, distcode;
        if (!construct(lencode, lengths, 19)) {
            stop_ = Stop::Corrupt;
            return;
        }
        int index = 0;
        while (index < nlen + ndist) {
            int sym = decode(lencode);
            if (sym < 0) {
                if (stop_ == Stop::None) stop_ = Stop::Corrupt;
                return;
            }
            if (sym < 16) {
                lengths[index++] = static_cast<uint8_t>(sym);
                continue;
            }
            uint8_t len = 0;
            int repeat = 0;
            if (sym == 16) {
                if (index == 0) {
                    stop_ = Stop::Corrupt;
                    return;
                }
                len = lengths[index - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(bits(3));
            } else {
                repeat = 11 + static_cast<int>(bits(7));
            }
            if (stop_ != Stop::None) return;
            if (index + repeat > nlen + ndist) {
                stop_ = Stop::Corrupt;
                return;
            }
            while (repeat--) lengths[index++] = len;
        }
        if (lengths[256] == 0 || !construct(lencode, lengths, nlen) ||
            !construct(distcode, lengths + nlen, ndist)) {
            stop_ = Stop::Corrupt;
            return;
        }
        codes(lencode, distcode);
    }

    ByteSource& in_;
    DataSink& out_;
    std::vector<uint8_t> inBuf_;
    size_t inPos_ = 0, inLen_ = 0;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    std::vector<uint8_t> win_;
    size_t pos_ = 0, flushed_ = 0;
    Stop stop_ = Stop::None;
};

}  // namespace

DecodeStatus inflateDeflate64(ByteSource& in, DataSink& out) {
    Inflater inflater(in, out);
    switch (inflater.run()) {
        case Stop::None: return DecodeStatus::Ok;
        case Stop::Corrupt: return DecodeStatus::Corrupt;
        case Stop::Truncated: return DecodeStatus::Truncated;
        case Stop::ReadError: return DecodeStatus::ReadError;
        case Stop::Stopped: return DecodeStatus::Stopped;
    }
    return DecodeStatus::Corrupt;
}

}  // namespace norvane::engine
