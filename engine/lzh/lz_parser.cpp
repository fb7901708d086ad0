// Hash-chain match finding with one step of lazy evaluation.
#include "engine/lzh/lz_parser.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine::lzh {
namespace {

constexpr unsigned kHashBits = 16;

}  // namespace

// The masks below use window_ - 1, so windowBits gives a power-of-two window; with 13 bits the
// window is 8192 bytes, buf_ holds 16384 + maxMatch + minMatch bytes, head_ has 65,536 slots and
// prev_ one per window position.
LzParser::LzParser(unsigned windowBits, unsigned minMatch, unsigned maxMatch, const ParserSettings& settings)
    : window_(size_t{1} << windowBits), minMatch_(minMatch), maxMatch_(maxMatch),
      settings_(settings), buf_(2 * window_ + maxMatch + minMatch, 0), head_(size_t{1} << kHashBits, 0),
      prev_(window_, 0) {}

// Multiplies the three bytes at pos by a constant and keeps the top 16 bits, so hashAt needs pos +
// 2 to be inside buf_.
uint32_t LzParser::hashAt(size_t pos) const {
    const uint32_t v = (uint32_t{buf_[pos]} << 16) | (uint32_t{buf_[pos + 1]} << 8) | buf_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

void LzParser::insert(size_t pos) {
    // A position with fewer than three bytes after it has no full prefix to hash, so it joins no
    // chain.
    if (pos + 3 > end_) return;
    uint32_t& h = head_[hashAt(pos)];
    // The old head of this hash becomes pos's link, and head_ then points at pos; both store
    // position + 1 so that 0 can mean "none".
    prev_[pos & (window_ - 1)] = h;
    h = static_cast<uint32_t>(pos + 1);
}

void LzParser::slide() {
    // Drop the older half of the window; positions move down by window_.
    std::memmove(buf_.data(), buf_.data() + window_, end_ - window_);
    end_ -= window_;
    pos_ -= window_;
    const uint32_t shift = static_cast<uint32_t>(window_);
    // Entries that pointed into the dropped half become 0 and end their chains; the rest move down
    // with the data.
    for (uint32_t& h : head_) h = h > shift ? h - shift : 0;
    for (uint32_t& p : prev_) p = p > shift ? p - shift : 0;
}

size_t LzParser::append(const uint8_t* data, size_t size) {
    // Once the parse is a whole window in, the older window goes; a full window of history stays.
    if (pos_ >= 2 * window_) slide();
    // Takes at most the free room in buf_, so a caller must call again with the rest after parse
    // has moved pos_ on.
    const size_t take = std::min(size, buf_.size() - end_);
    std::memcpy(buf_.data() + end_, data, take);
    end_ += take;
    return take;
}

void LzParser::longestMatch(size_t pos, unsigned chain, uint32_t* length, uint32_t* distance) const {
    *length = 0;
    *distance = 0;
    // A match can run no further than maxMatch_ or the bytes appended so far; fewer than minMatch_
    // available means no match.
    const size_t available = std::min<size_t>(maxMatch_, end_ - pos);
    if (available < minMatch_) return;
    const size_t maxDistance = window_ - 1;
    uint32_t best = minMatch_ - 1;
    const uint8_t* here = buf_.data() + pos;
    // pos itself is at the head of its chain already.
    for (uint32_t candidate = prev_[pos & (window_ - 1)]; candidate && chain--;) {
        const size_t at = candidate - 1;
        if (at >= pos) break;
        if (pos - at > maxDistance) break;
        const uint8_t* there = buf_.data() + at;
        // Checking the byte at index best first rejects, at one compare, any candidate that cannot
        // beat the current best.
        if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
            size_t len = 2;
            while (len < available && there[len] == here[len]) ++len;
            if (len > best) {
                best = static_cast<uint32_t>(len);
                *length = best;
                *distance = static_cast<uint32_t>(pos - at);
                // A match of niceLength, or one using every available byte, ends the search early.
                if (len >= settings_.niceLength || len == available) break;
            }
        }
        candidate = prev_[at & (window_ - 1)];
    }
    // A minimum-length match further back than tooFar is turned into no match, so the byte goes
    // out as a literal.
    if (*length == minMatch_ && *distance > settings_.tooFar) *length = 0;
}

void LzParser::parse(std::vector<uint32_t>& tokens, size_t limit, bool final) {
    while (tokens.size() < limit) {
        const size_t lookahead = end_ - pos_;
        // Unless final, parsing waits for maxMatch_ + minMatch_ bytes of look-ahead so that both
        // this position and the next can find full-length matches.
        if (lookahead == 0 || (!final && lookahead < maxMatch_ + minMatch_)) break;
        insert(pos_);
        uint32_t length = 0, distance = 0;
        if (!pending_ || pendingLength_ < settings_.lazyLimit) {
            // After a pending match of goodLength or more, the search is cut; with a maxChain of
            // 256 it tries 65 candidates.
            const unsigned chain =
                pending_ && pendingLength_ >= settings_.goodLength ? settings_.maxChain / 4 + 1 : settings_.maxChain;
            longestMatch(pos_, chain, &length, &distance);
        }
        if (pending_) {
            if (length > pendingLength_) {
                // The match one byte further on is longer: the byte before it goes as a literal.
                tokens.push_back(buf_[pos_ - 1]);
                pendingLength_ = length;
                pendingDistance_ = distance;
                ++pos_;
                continue;
            }
            // The pending match began one byte back. For a length of 5 starting at 100, pos_ is
            // 101, positions 102 to 104 are hashed, and pos_ becomes 105.
            const size_t start = pos_ - 1;
            tokens.push_back(matchToken(pendingLength_, pendingDistance_));
            for (size_t p = pos_ + 1; p < start + pendingLength_; ++p) insert(p);
            pos_ = start + pendingLength_;
            pending_ = false;
            continue;
        }
        // Only a match shorter than lazyLimit waits; a longer one is taken at once and its bytes
        // are hashed as they are skipped.
        if (length >= minMatch_ && length >= settings_.lazyLimit) {
            tokens.push_back(matchToken(length, distance));
            for (size_t p = pos_ + 1; p < pos_ + length; ++p) insert(p);
            pos_ += length;
        } else if (length >= minMatch_) {
            pending_ = true;
            pendingLength_ = length;
            pendingDistance_ = distance;
            ++pos_;
        } else {
            tokens.push_back(buf_[pos_]);
            ++pos_;
        }
    }
}

}  // namespace norvane::engine::lzh
