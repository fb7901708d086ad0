// Shrink decoding. Every dictionary entry is a prefix code and one byte; a string is spelled by
// walking the prefixes back to a literal. Walks are bounded by the dictionary's size, so a damaged
// stream whose prefixes form a loop ends as corrupt instead of spinning. The entry added right
// after a partial clear may name a prefix the clear has just freed; the compressor keeps such an
// entry too, and it spells whatever string its prefix code holds by the time it is used.
#include "engine/methods/unshrink.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/methods/bit_input.h"

namespace norvane::engine {
namespace {

constexpr unsigned kCodes = 8192;     // 13-bit codes at most
constexpr unsigned kControl = 256;    // followed by 1 (wider codes) or 2 (partial clear)
constexpr unsigned kFirstFree = 257;  // the first code the dictionary assigns
constexpr unsigned kMinBits = 9, kMaxBits = 13;
constexpr uint16_t kUnused = 0xFFFF;
constexpr size_t kOutputChunk = 64 * 1024;

class Unshrinker {
public:
    Unshrinker() {
        prefix_.fill(kUnused);
        for (unsigned c = 0; c < 256; ++c) suffix_[c] = static_cast<uint8_t>(c);
    }

    DecodeStatus run(ByteSource& in, DataSink& out, uint64_t size);

private:
    bool defined(unsigned code) const { return code < 256 || (code >= kFirstFree && prefix_[code] != kUnused); }
    // Spells a defined code into *out (first byte first). False when its prefixes do not end in
    // a literal within the dictionary's size.
    bool spell(unsigned code, std::vector<uint8_t>* out) const;
    void add(unsigned prefix, uint8_t suffix);
    void clearLeaves();
    void findNextFree() {
        while (nextFree_ < kCodes && prefix_[nextFree_] != kUnused) ++nextFree_;
    }

    std::array<uint16_t, kCodes> prefix_{};  // kUnused: free (codes 0-255 are literals)
    std::array<uint8_t, kCodes> suffix_{};
    unsigned nextFree_ = kFirstFree;  // kCodes: the dictionary is full
};

bool Unshrinker::spell(unsigned code, std::vector<uint8_t>* out) const {
    out->clear();
    for (unsigned steps = 0; steps < kCodes; ++steps) {
        out->push_back(suffix_[code]);
        if (code < 256) {
            std::reverse(out->begin(), out->end());
            return true;
        }
        code = prefix_[code];
        if (!defined(code)) return false;
    }
    return false;
}

void Unshrinker::add(unsigned prefix, uint8_t suffix) {
    if (nextFree_ >= kCodes) return;  // full until the compressor clears
    prefix_[nextFree_] = static_cast<uint16_t>(prefix);
    suffix_[nextFree_] = suffix;
    ++nextFree_;
    findNextFree();
}

// Frees every entry that is no other entry's prefix; the freed codes are reused lowest first.
void Unshrinker::clearLeaves() {
    std::array<bool, kCodes> isPrefix{};
    for (unsigned c = kFirstFree; c < kCodes; ++c)
        if (prefix_[c] != kUnused) isPrefix[prefix_[c]] = true;
    for (unsigned c = kFirstFree; c < kCodes; ++c)
        if (!isPrefix[c]) prefix_[c] = kUnused;
    nextFree_ = kFirstFree;
    findNextFree();
}

DecodeStatus Unshrinker::run(ByteSource& source, DataSink& out, uint64_t size) {
    LsbBitInput in(source);
    unsigned bits = kMinBits;
    int previous = -1;  // the code decoded last; -1 before the first
    std::vector<uint8_t> current, last;
    current.reserve(kCodes);
    last.reserve(kCodes);
    std::vector<uint8_t> pending;  // output gathered into larger writes
    pending.reserve(kOutputChunk + kCodes);
    uint64_t produced = 0;
    while (produced < size) {
        if (pending.size() >= kOutputChunk) {
            if (!out.write(pending.data(), pending.size())) return DecodeStatus::Stopped;
            pending.clear();
        }
        in.refill();
        if (in.exhausted()) return in.readError() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        const unsigned code = in.take(bits);
        if (code == kControl) {
            const unsigned command = in.take(bits);
            if (command == 1) {
                if (bits == kMaxBits) return DecodeStatus::Corrupt;
                ++bits;
            } else if (command == 2) {
                clearLeaves();
            } else {
                return DecodeStatus::Corrupt;
            }
            continue;
        }
        if (previous < 0) {
            // The first code is a literal and defines nothing.
            if (code >= 256) return DecodeStatus::Corrupt;
            current.assign(1, static_cast<uint8_t>(code));
        } else if (defined(code)) {
            if (!spell(code, &current)) return DecodeStatus::Corrupt;
            add(static_cast<unsigned>(previous), current.front());
        } else if (code == nextFree_) {
            // The code the dictionary is about to define: the last string and its first byte.
            current = last;
            current.push_back(last.front());
            add(static_cast<unsigned>(previous), current.front());
        } else {
            return DecodeStatus::Corrupt;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(current.size(), size - produced));
        pending.insert(pending.end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(n));
        produced += n;
        previous = static_cast<int>(code);
        last.swap(current);
    }
    if (!pending.empty() && !out.write(pending.data(), pending.size())) return DecodeStatus::Stopped;
    return in.overrun() ? DecodeStatus::Truncated : DecodeStatus::Ok;
}

}  // namespace

DecodeStatus unshrink(ByteSource& in, DataSink& out, uint64_t unpackedSize) {
    auto decoder = std::make_unique<Unshrinker>();
    return decoder->run(in, out, unpackedSize);
}

}  // namespace norvane::engine
