// Decoding a comment. Its length is a 15-bit field, which bounds the output.
#include "engine/formats/ace/ace_comment.h"

#include "engine/formats/ace/ace_huffman.h"
#include "engine/formats/ace/word_swap_source.h"

#include <vector>

namespace norvane::engine::ace {
namespace {

// Hands out a buffer's bytes in order; once they run out it returns 0.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    int64_t read(uint8_t* out, size_t n) override {
        const size_t k = std::min(n, left_);
        std::copy(data_, data_ + k, out);
        data_ += k;
        left_ -= k;
        return static_cast<int64_t>(k);
    }

private:
    const uint8_t* data_;
    size_t left_;
};

}  // namespace

std::string DecodeAceComment(const uint8_t* data, size_t size) {
    MemorySource raw(data, size);
    WordSwapSource words(raw);
    BitInput in(words);
    in.refill();
    // The first 15 bits give the comment's length, which ends the loop.
    const size_t want = in.take(15);
    AceHuffman tree;
    if (!tree.read(in, 11, 284)) return {};
    std::string out;
    out.reserve(want);
    // A sum of two bytes is at most 255 + 255 = 510, so 511 slots cover every sum.
    size_t lastSeen[511] = {};
    while (out.size() < want) {
        in.refill();
        if (in.exhausted()) return {};
        size_t from = 0;
        // The copy source is the place where the sum of the last two bytes was last seen; it is 0
        // until two bytes exist.
        if (out.size() > 1) {
            const unsigned sum = static_cast<uint8_t>(out[out.size() - 1]) + static_cast<uint8_t>(out[out.size() - 2]);
            from = lastSeen[sum];
            lastSeen[sum] = out.size();
        }
        const unsigned code = tree.decode(in);
        if (code < 256) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        if (out.empty()) return {};
        // A code of 256 or more copies code - 256 + 2 bytes, so 256 copies 2. The copy goes one
        // byte at a time, so it may read bytes it has just appended.
        for (unsigned i = 0; i < code - 256 + 2 && out.size() < want; ++i) out.push_back(out[from + i]);
    }
    return out;
}

}  // namespace norvane::engine::ace
