// The encoders' LZ77 parse: a sliding window twice the dictionary size, hash chains over
// three-byte prefixes, and lazy matching (a match is held back one byte to see whether the next
// position starts a longer one). Tokens are plain integers: a literal byte, or a match length
// and distance packed as matchToken() says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::engine::lzh {

struct ParserSettings {
    unsigned maxChain;    // candidates tried per position
    unsigned niceLength;  // a match this long ends the search
    unsigned lazyLimit;   // a match this long is taken without looking one byte further
    unsigned goodLength;  // after a match this long, the next search tries a quarter of the chain
    unsigned tooFar;      // a three-byte match further back than this is not worth its bits
};

inline constexpr uint32_t kTokenMatchFlag = 0x80000000u;
inline uint32_t matchToken(uint32_t length, uint32_t distance) { return kTokenMatchFlag | (distance << 9) | length; }
inline bool isMatch(uint32_t token) { return token & kTokenMatchFlag; }
inline uint32_t tokenLength(uint32_t token) { return token & 0x1FF; }
inline uint32_t tokenDistance(uint32_t token) { return (token & ~kTokenMatchFlag) >> 9; }

class LzParser {
public:
    // Matches from minMatch to maxMatch bytes, at most 2^windowBits - 1 bytes back.
    LzParser(unsigned windowBits, unsigned minMatch, unsigned maxMatch, const ParserSettings& settings);

    // Takes as much of data as the window has room for; returns the count taken.
    size_t append(const uint8_t* data, size_t size);
    // Parses while enough look-ahead remains (everything when final), until tokens holds
    // `limit` tokens.
    void parse(std::vector<uint32_t>& tokens, size_t limit, bool final);
    // True when every byte appended has become part of a token.
    bool drained() const { return pos_ == end_ && !pending_; }

private:
    uint32_t hashAt(size_t pos) const;
    void insert(size_t pos);
    // The longest match at pos (length 0 when none reaches minMatch).
    void longestMatch(size_t pos, unsigned chain, uint32_t* length, uint32_t* distance) const;
    void slide();

    const size_t window_;
    const unsigned minMatch_, maxMatch_;
    const ParserSettings settings_;
    std::vector<uint8_t> buf_;     // 2 * window_ plus the look-ahead a parse needs
    std::vector<uint32_t> head_;   // hash -> position + 1 (0: none)
    std::vector<uint32_t> prev_;   // position & (window_ - 1) -> earlier position + 1
    size_t pos_ = 0, end_ = 0;
    bool pending_ = false;         // a match at pos_ - 1 waits for the lazy decision
    uint32_t pendingLength_ = 0, pendingDistance_ = 0;
};

}  // namespace norvane::engine::lzh
