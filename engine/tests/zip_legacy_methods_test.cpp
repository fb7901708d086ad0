// ZIP's shrink, reduce and implode decoders on hand-built streams: the cases the public samples
// do not reach (the other two implode variants, a tree whose lengths are out of symbol order, the
// run escapes of every reduce factor, partial clearing), exact output size and damaged input.
// Real archives of every method are compared with the reference in the fixture test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/io/byte_stream.h"
#include "engine/methods/explode.h"
#include "engine/methods/unreduce.h"
#include "engine/methods/unshrink.h"

namespace norvane::engine {
namespace {

// Bits least significant first, as the three methods pack them.
class LsbBitWriter {
public:
    void put(uint32_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) putBit((value >> i) & 1);
    }
    void putBit(unsigned bit) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<uint8_t>(1u << (used_ % 8));
        ++used_;
    }
    const std::vector<uint8_t>& data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

class StringSink : public DataSink {
public:
    bool write(const uint8_t* data, size_t size) override {
        out.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string out;
};

template <typename Decoder>
DecodeStatus Decode(const std::vector<uint8_t>& packed, std::string* out, Decoder decode) {
    MemorySource in(packed.data(), packed.size());
    StringSink sink;
    const DecodeStatus status = decode(in, sink);
    *out = sink.out;
    return status;
}

// ---------------------------------------------------------------------------------------------
// Implode

// Codes as the format's description builds them: lengths sorted ascending (stable), codes handed
// out from the last sorted entry up, in steps of 2^(16 - length); a code is sent first bit first.
std::vector<std::pair<uint32_t, unsigned>> ShannonFanoCodes(const std::vector<uint8_t>& lengths) {
    std::vector<size_t> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::pair<uint32_t, unsigned>> codes(lengths.size());
    uint32_t code = 0, increment = 0;
    unsigned lastLength = 0;
    for (size_t i = order.size(); i-- > 0;) {
        code += increment;
        const unsigned length = lengths[order[i]];
        if (length != lastLength) {
            lastLength = length;
            increment = 1u << (16 - length);
        }
        codes[order[i]] = {code >> (16 - length), length};
    }
    return codes;
}

struct Tree {
    std::vector<uint8_t> lengths;
    std::vector<std::pair<uint32_t, unsigned>> codes;
    explicit Tree(std::vector<uint8_t> l) : lengths(std::move(l)), codes(ShannonFanoCodes(lengths)) {}
};

Tree EvenTree(size_t count, uint8_t length) { return Tree(std::vector<uint8_t>(count, length)); }

// A complete distance tree whose lengths are not in symbol order: symbol 5 has the one-bit code.
Tree UnevenTree() {
    std::vector<uint8_t> l(64, 8);
    l[5] = 1;
    l[0] = l[63] = 3;
    for (size_t s : {10, 20, 30}) l[s] = 7;
    return Tree(l);
}

struct Token {
    int literal = -1;  // -1: a match
    unsigned distance = 0, length = 0;
};

class ImplodeWriter {
public:
    ImplodeWriter(bool bigWindow, const Tree* literals, Tree lengths, Tree distances)
        : big_(bigWindow), literals_(literals), lengths_(std::move(lengths)), distances_(std::move(distances)) {
        if (literals_) putTree(literals_->lengths);
        putTree(lengths_.lengths);
        putTree(distances_.lengths);
    }
    unsigned minMatch() const { return literals_ ? 3 : 2; }
    unsigned maxMatch() const { return minMatch() + 63 + 255; }
    unsigned window() const { return big_ ? 8192 : 4096; }

    void literal(uint8_t c) {
        bits_.putBit(1);
        if (literals_) putCode(literals_->codes[c]);
        else bits_.put(c, 8);
    }
    void match(unsigned distance, unsigned length) {
        const unsigned lowBits = big_ ? 7 : 6;
        bits_.putBit(0);
        bits_.put((distance - 1) & ((1u << lowBits) - 1), lowBits);
        putCode(distances_.codes[(distance - 1) >> lowBits]);
        const unsigned symbol = std::min(length - minMatch(), 63u);
        putCode(lengths_.codes[symbol]);
        if (symbol == 63) bits_.put(length - minMatch() - 63, 8);
    }
    const std::vector<uint8_t>& data() const { return bits_.data(); }

private:
    void putCode(std::pair<uint32_t, unsigned> code) {
        for (unsigned i = code.second; i-- > 0;) bits_.putBit((code.first >> i) & 1);
    }
    // Runs of equal lengths, 16 at most per byte, after a byte count less one.
    void putTree(const std::vector<uint8_t>& lengths) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < lengths.size();) {
            size_t run = 1;
            while (i + run < lengths.size() && run < 16 && lengths[i + run] == lengths[i]) ++run;
            bytes.push_back(static_cast<uint8_t>(((run - 1) << 4) | (lengths[i] - 1)));
            i += run;
        }
        bits_.put(static_cast<uint32_t>(bytes.size() - 1), 8);
        for (uint8_t b : bytes) bits_.put(b, 8);
    }

    bool big_;
    const Tree* literals_;
    Tree lengths_, distances_;
    LsbBitWriter bits_;
};

// Greedy longest matches within the window, so that long, far and overlapping matches all occur.
void Implode(ImplodeWriter& w, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned bestLength = 0, bestDistance = 0;
        for (unsigned d = 1; d <= w.window() && d <= i; ++d) {
            unsigned n = 0;
            while (i + n < text.size() && n < w.maxMatch() && text[i + n] == text[i + n - d]) ++n;
            if (n > bestLength) bestLength = n, bestDistance = d;
        }
        if (bestLength >= w.minMatch()) {
            w.match(bestDistance, bestLength);
            i += bestLength;
        } else {
            w.literal(static_cast<uint8_t>(text[i++]));
        }
    }
}

std::string SampleText() {
    std::mt19937 rng(11);
    const char* words[] = {"shrink ", "reduce ", "implode ", "window ", "tree ", "code ", "\n"};
    std::string s;
    while (s.size() < 5000) s += words[rng() % 7];
    const std::string far = s.substr(100, 700);
    s += std::string(400, 'x');  // a run: one overlapping match longer than 63 + minimum
    for (int i = 0; i < 1000; ++i) s += static_cast<char>(rng());  // noise
    s += far;  // 5000+ bytes back: only the 8 KiB window reaches it
    return s;
}

TEST(Explode, EveryWindowAndTreeVariantDecodesWhatItsDescriptionEncodes) {
    const Tree literalTree = EvenTree(256, 8);
    const std::string text = SampleText();
    for (bool big : {false, true}) {
        for (bool threeTrees : {false, true}) {
            ImplodeWriter w(big, threeTrees ? &literalTree : nullptr, EvenTree(64, 6), UnevenTree());
            Implode(w, text);
            std::string out;
            EXPECT_EQ(Decode(w.data(), &out, [&](ByteSource& in, DataSink& sink) {
                          return explode(in, sink, text.size(), big, threeTrees);
                      }),
                      DecodeStatus::Ok)
                << big << threeTrees;
            EXPECT_EQ(out, text) << "8K " << big << ", three trees " << threeTrees;
        }
    }
}

TEST(Explode, MatchesReachingBeforeTheStartReadZerosAndOutputStopsAtTheSize) {
    ImplodeWriter w(false, nullptr, EvenTree(64, 6), EvenTree(64, 6));
    w.match(40, 5);  // nothing written yet: five zeros
    w.literal('a');
    w.match(1, 30);
    const std::string expected = std::string(5, '\0') + std::string(31, 'a');
    std::string out;
    auto decode = [](uint64_t size) {
        return [size](ByteSource& in, DataSink& sink) { return explode(in, sink, size, false, false); };
    };
    EXPECT_EQ(Decode(w.data(), &out, decode(expected.size())), DecodeStatus::Ok);
    EXPECT_EQ(out, expected);
    // An entry that ends inside the last match gets exactly its size.
    EXPECT_EQ(Decode(w.data(), &out, decode(20)), DecodeStatus::Ok);
    EXPECT_EQ(out, expected.substr(0, 20));
}

TEST(Explode, DamagedTreesAndStreamsAreReported) {
    std::string out;
    auto decode = [](ByteSource& in, DataSink& sink) { return explode(in, sink, 5000, true, true); };
    // An incomplete literal tree (every code 9 bits long fills half the code space).
    {
        const Tree half = EvenTree(256, 9);
        ImplodeWriter w(true, &half, EvenTree(64, 6), EvenTree(64, 6));
        EXPECT_EQ(Decode(w.data(), &out, decode), DecodeStatus::Corrupt);
    }
    // A tree describing more values than the alphabet has: 17 runs of 16 literals.
    {
        LsbBitWriter bits;
        bits.put(16, 8);
        for (int i = 0; i < 17; ++i) bits.put(0xF7, 8);
        EXPECT_EQ(Decode(bits.data(), &out, decode), DecodeStatus::Corrupt);
    }
    // A good stream cut short, by much or by its last byte.
    {
        const Tree literalTree = EvenTree(256, 8);
        ImplodeWriter w(true, &literalTree, EvenTree(64, 6), EvenTree(64, 6));
        const std::string text = SampleText();
        Implode(w, text);
        for (size_t keep : {w.data().size() / 2, w.data().size() - 1}) {
            std::vector<uint8_t> cut(w.data().begin(), w.data().begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_EQ(Decode(cut, &out, [&](ByteSource& in, DataSink& sink) {
                          return explode(in, sink, text.size(), true, true);
                      }),
                      DecodeStatus::Truncated)
                << keep;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shrink

std::vector<uint8_t> ShrinkCodes(std::initializer_list<std::pair<unsigned, unsigned>> codes) {
    LsbBitWriter w;
    for (auto [code, bits] : codes) w.put(code, bits);
    return w.data();
}

DecodeStatus Unshrink(const std::vector<uint8_t>& packed, size_t size, std::string* out) {
    return Decode(packed, out, [size](ByteSource& in, DataSink& sink) { return unshrink(in, sink, size); });
}

TEST(Unshrink, CodesDefineStringsIncludingTheOneBeingDefined) {
    // a, b, 257 = "ab", then 259: the code about to be defined, "ab" + 'a'.
    std::string out;
    EXPECT_EQ(Unshrink(ShrinkCodes({{'a', 9}, {'b', 9}, {257, 9}, {259, 9}}), 7, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, "abababa");
}

TEST(Unshrink, CodesWidenOnlyWhenTold) {
    // 256 then 1 raises the width from 9 to 10 bits for every code after it.
    std::string out;
    EXPECT_EQ(Unshrink(ShrinkCodes({{'a', 9}, {256, 9}, {1, 9}, {'b', 10}, {257, 10}}), 4, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, "abab");
}

TEST(Unshrink, PartialClearFreesLeavesAndReusesTheLowestCodeFirst) {
    // a, b, 257 "ab" (defines 258 "ba"), 257 (defines 259 "aba"). The clear frees the leaves 258
    // and 259 and keeps 257, the prefix of 259. Then c (defines 258 anew: "ab" + 'c'), 258 "abc"
    // (defines 259 "ca"), 259 "ca".
    std::string out;
    EXPECT_EQ(Unshrink(ShrinkCodes({{'a', 9}, {'b', 9}, {257, 9}, {257, 9}, {256, 9}, {2, 9}, {'c', 9},
                                    {258, 9}, {259, 9}}),
                       12, &out),
              DecodeStatus::Ok);
    EXPECT_EQ(out, "abababcabcca");
}

TEST(Unshrink, DamagedStreamsAreReported) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packed;
        DecodeStatus expected;
    };
    const Case cases[] = {
        {"unknown control command", ShrinkCodes({{'a', 9}, {256, 9}, {3, 9}}), DecodeStatus::Corrupt},
        {"first code not a literal", ShrinkCodes({{300, 9}}), DecodeStatus::Corrupt},
        {"code neither defined nor next", ShrinkCodes({{'a', 9}, {'b', 9}, {400, 9}}), DecodeStatus::Corrupt},
        {"wider than 13 bits",
         ShrinkCodes({{'a', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12},
                      {256, 13}, {1, 13}}),
         DecodeStatus::Corrupt},
        {"cut short", ShrinkCodes({{'a', 9}, {'b', 9}}), DecodeStatus::Truncated},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Unshrink(c.packed, 100, &out), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Reduce

// Follower sets (all empty unless given), then the bytes of the run layer, 8 bits each.
std::vector<uint8_t> ReduceStream(const std::vector<uint8_t>& bytes) {
    LsbBitWriter w;
    for (int j = 255; j >= 0; --j) w.put(0, 6);
    for (uint8_t b : bytes) w.put(b, 8);
    return w.data();
}

DecodeStatus Unreduce(const std::vector<uint8_t>& packed, size_t size, int factor, std::string* out) {
    return Decode(packed, out, [=](ByteSource& in, DataSink& sink) { return unreduce(in, sink, size, factor); });
}

TEST(Unreduce, RunEscapesOfEveryFactor) {
    std::string prefix;
    for (int i = 0; i < 300; ++i) prefix += static_cast<char>('A' + i % 23);
    for (int factor = 1; factor <= 4; ++factor) {
        const unsigned lengthBits = 8 - factor, lengthMask = (1u << lengthBits) - 1;
        std::vector<uint8_t> bytes(prefix.begin(), prefix.end());
        std::string expected = prefix;
        auto copy = [&](unsigned distance, unsigned length) {
            for (unsigned k = 0; k < length; ++k)
                expected += distance > expected.size() ? '\0' : expected[expected.size() - distance];
        };
        // Distance 260 = 1 * 256 + 3 + 1, length 4 + 3.
        bytes.insert(bytes.end(), {144, static_cast<uint8_t>((1u << lengthBits) | 4), 3});
        copy(260, 7);
        // The longest short form needs a length byte: mask + 20 + 3 bytes from distance 2.
        bytes.insert(bytes.end(), {144, static_cast<uint8_t>(lengthMask), 20, 1});
        copy(2, lengthMask + 23);
        // An escaped DLE is the byte 144 itself.
        bytes.insert(bytes.end(), {144, 0, 'z'});
        expected += "\x90z";
        std::string out;
        EXPECT_EQ(Unreduce(ReduceStream(bytes), expected.size(), factor, &out), DecodeStatus::Ok) << factor;
        EXPECT_EQ(out, expected) << "factor " << factor;
    }
    // A run before any output copies zeros.
    std::string out;
    EXPECT_EQ(Unreduce(ReduceStream({'q', 144, 5, 9}), 9, 1, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, std::string("q") + std::string(8, '\0'));
}

TEST(Unreduce, FollowerSetsPredictTheNextByte) {
    // S(0) = {x, y, z} (two index bits), S('x') = {q} (one index bit); all others empty.
    LsbBitWriter w;
    for (int j = 255; j >= 0; --j) {
        if (j == 'x') {
            w.put(1, 6);
            w.put('q', 8);
        } else if (j == 0) {
            w.put(3, 6);
            for (char c : {'x', 'y', 'z'}) w.put(static_cast<uint8_t>(c), 8);
        } else {
            w.put(0, 6);
        }
    }
    w.putBit(0), w.put(0, 2);    // after 0: follower 0, 'x'
    w.putBit(0), w.put(0, 1);    // after 'x': follower 0, 'q'
    w.put('A', 8);               // after 'q' (no followers): a plain byte
    w.put(0, 8);                 // after 'A': the byte 0
    w.putBit(1), w.put('B', 8);  // after 0: a byte outside its set
    std::string out;
    EXPECT_EQ(Unreduce(w.data(), 5, 1, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, std::string("xqA\0B", 5));
}

TEST(Unreduce, DamagedStreamsAreReported) {
    std::string out;
    LsbBitWriter tooMany;
    tooMany.put(33, 6);  // S(255) with 33 followers: at most 32
    EXPECT_EQ(Unreduce(tooMany.data(), 10, 2, &out), DecodeStatus::Corrupt);

    LsbBitWriter badIndex;
    for (int j = 255; j >= 0; --j) badIndex.put(j == 0 ? 3 : 0, 6);
    for (int k = 0; k < 3; ++k) badIndex.put('a' + k, 8);
    badIndex.putBit(0), badIndex.put(3, 2);  // index 3 of a set of three
    EXPECT_EQ(Unreduce(badIndex.data(), 10, 2, &out), DecodeStatus::Corrupt);

    EXPECT_EQ(Unreduce(ReduceStream({'a', 'b'}), 10, 3, &out), DecodeStatus::Truncated);
    EXPECT_EQ(Unreduce(ReduceStream({'a'}), 1, 5, &out), DecodeStatus::Corrupt);  // factor 1-4 only
}

}  // namespace
}  // namespace norvane::engine
