// The LZH coders on memory streams: the static-Huffman encoder's output decodes to its input for
// every method and effort (including inputs that slide the window and runs of one byte), the
// encoder never reaches further back than its method's window, code lengths stay within 16
// bits, the LArc methods start from their preset rings, and no decoder writes past the size it
// was given or calls a cut stream complete.
#include <gtest/gtest.h>

#include "engine/formats/arj/arj_fast.h"
#include "engine/formats/zoo/zoo_lzw.h"
#include "engine/lzh/code_lengths.h"
#include "engine/lzh/lz_parser.h"
#include "engine/lzh/lzh_decoder.h"
#include "engine/lzh/static_huffman.h"
#include "engine/lzh/static_huffman_encoder.h"
#include "writer_test_support.h"

#include <cmath>

using namespace norvane::engine;

namespace {

std::string encode(const lzh::StaticHuffmanParams& p, lzh::EncoderEffort effort, const std::string& input,
                   size_t piece = SIZE_MAX) {
    StringSink packed;
    lzh::StaticHuffmanEncoder encoder(p, effort, packed);
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t at = 0; at < input.size(); at += piece) EXPECT_TRUE(encoder.write(data + at, std::min(piece, input.size() - at)));
    EXPECT_TRUE(encoder.finish());
    return packed.bytes;
}

DecodeStatus decode(lzh::Decoder& d, const std::string& packed, uint64_t size, std::string* out) {
    MemorySource in(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
    StringSink sink;
    const DecodeStatus s = d.decode(in, size, sink);
    *out = sink.bytes;
    return s;
}

// Text with repeats near and far: words drawn from a small vocabulary.
std::string wordSoup(size_t size, unsigned seed) {
    static const char* words[] = {"archive ", "entry ", "header ", "window ", "the ", "of ", "\n", "data ", "method "};
    std::string s;
    uint32_t x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 9];
    }
    s.resize(size);
    return s;
}

struct MethodCase {
    const char* name;
    lzh::StaticHuffmanParams params;
};
const MethodCase kMethods[] = {{"-lh5-", lzh::kLh5Params}, {"-lh6-", lzh::kLh6Params}, {"-lh7-", lzh::kLh7Params}};
const lzh::EncoderEffort kEfforts[] = {lzh::EncoderEffort::Fast, lzh::EncoderEffort::Normal, lzh::EncoderEffort::Best};

}  // namespace

TEST(LzhEncoder, OutputDecodesToItsInputForEveryMethodAndEffort) {
    const std::string soup = wordSoup(300000, 1);
    const struct {
        const char* what;
        std::string data;
        size_t piece;
    } inputs[] = {
        {"empty", "", SIZE_MAX},
        {"one byte", "x", SIZE_MAX},
        {"a run of one byte", std::string(200000, 'z'), SIZE_MAX},
        {"random bytes", writer_test::randomBytes(70000, 3), SIZE_MAX},
        // More than twice the largest window, written in pieces that straddle every slide.
        {"text in odd pieces", soup, 4099},
        // 70,000 blocks' worth of literals and matches: several Huffman blocks.
        {"text at once", soup, SIZE_MAX},
    };
    for (const MethodCase& m : kMethods)
        for (lzh::EncoderEffort effort : kEfforts)
            for (const auto& in : inputs) {
                const std::string packed = encode(m.params, effort, in.data, in.piece);
                lzh::StaticHuffmanDecoder decoder(m.params);
                std::string out;
                EXPECT_EQ(decode(decoder, packed, in.data.size(), &out), DecodeStatus::Ok) << m.name << " " << in.what;
                EXPECT_TRUE(out == in.data) << m.name << " " << in.what;
            }
}

TEST(LzhEncoder, MatchesStayInsideTheMethodsWindow) {
    // A random block repeated 9,000 bytes later and again 37,000 bytes after that: -lh5- (8 KiB)
    // may use neither repeat, -lh6- (32 KiB) only the first, -lh7- (64 KiB) both.
    const std::string block = writer_test::randomBytes(2000, 7);
    const std::string input = block + writer_test::randomBytes(7000, 8) + block + writer_test::randomBytes(35000, 9) + block;
    for (const MethodCase& m : kMethods) {
        lzh::LzParser parser(m.params.dictionaryBits, lzh::kMinMatch, lzh::kMaxMatch, {4096, 256, 256, 32, 1u << 20});
        std::vector<uint32_t> tokens;
        size_t at = 0;
        while (at < input.size()) {
            at += parser.append(reinterpret_cast<const uint8_t*>(input.data()) + at, input.size() - at);
            parser.parse(tokens, SIZE_MAX, false);
        }
        parser.parse(tokens, SIZE_MAX, true);
        uint64_t longest = 0, matched = 0;
        for (uint32_t t : tokens)
            if (lzh::isMatch(t)) {
                longest = std::max<uint64_t>(longest, lzh::tokenDistance(t));
                matched += lzh::tokenLength(t);
            }
        EXPECT_LT(longest, 1u << m.params.dictionaryBits) << m.name;
        // Repeats within reach are found.
        EXPECT_GE(matched, m.params.dictionaryBits >= 16 ? 3900u : m.params.dictionaryBits >= 15 ? 1900u : 0u) << m.name;
    }
}

TEST(LzhEncoder, CodeLengthsStayWithinTheLimitAndFormACompleteCode) {
    // Fibonacci frequencies would give a plain Huffman code 29 bits deep.
    std::vector<uint32_t> freqs(30);
    freqs[0] = freqs[1] = 1;
    for (size_t i = 2; i < freqs.size(); ++i) freqs[i] = freqs[i - 1] + freqs[i - 2];
    freqs.push_back(0);  // unused symbols get no code
    const std::vector<uint8_t> lengths = lzh::LimitedCodeLengths(freqs, 16);
    double kraft = 0;
    for (size_t i = 0; i < freqs.size(); ++i) {
        EXPECT_LE(lengths[i], 16u);
        EXPECT_EQ(lengths[i] == 0, freqs[i] == 0);
        if (lengths[i]) kraft += std::ldexp(1.0, -lengths[i]);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    // The most frequent symbol never gets a longer code than a rarer one.
    for (size_t i = 1; i + 1 < freqs.size(); ++i) EXPECT_LE(lengths[i + 1], lengths[i]);
}

TEST(LzhDecoders, LarcMethodsStartFromTheirPresetRings) {
    // -lz5-: a flag byte of matches, each two bytes: place (12 bits) and length - 3. The ring
    // holds every byte value 13 times from place 0, so place 65 * 13 starts thirteen 'A's; its
    // last 128 places are blanks.
    auto lz5Match = [](unsigned place, unsigned length) {
        return std::string{static_cast<char>(place & 0xFF), static_cast<char>(((place >> 4) & 0xF0) | (length - 3))};
    };
    const std::string lz5 = std::string(1, '\0') + lz5Match(65 * 13, 13) + lz5Match(4000, 5);
    auto lz5Decoder = lzh::MakeLhaDecoder("-lz5-");
    std::string out;
    ASSERT_EQ(decode(*lz5Decoder, lz5, 18, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, std::string(13, 'A') + std::string(5, ' '));
    // -lzs-: a 0 bit, an 11-bit place and 4 bits of length - 2; the ring starts as blanks.
    // 0 00000000000 0011 (a 5-byte match at place 0), then 1 'B' (a literal).
    const std::string lzs = {'\x00', '\x03', '\xA1', '\x00'};
    auto lzsDecoder = lzh::MakeLhaDecoder("-lzs-");
    ASSERT_EQ(decode(*lzsDecoder, lzs, 6, &out), DecodeStatus::Ok);
    EXPECT_EQ(out, "     B");
}

TEST(LzhDecoders, NoMethodWritesPastTheSizeOrCallsACutStreamComplete) {
    std::vector<std::unique_ptr<lzh::Decoder>> decoders;
    for (const char* tag : {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-", "-lzs-", "-lz5-"})
        decoders.push_back(lzh::MakeLhaDecoder(tag));
    decoders.push_back(std::make_unique<arj::FastDecoder>());
    decoders.push_back(std::make_unique<zoo::LzwDecoder>());
    for (size_t d = 0; d < decoders.size(); ++d) {
        ASSERT_TRUE(decoders[d]) << d;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            const std::string junk = writer_test::randomBytes(1 + seed * 37, seed);
            std::string out;
            const DecodeStatus s = decode(*decoders[d], junk, 5000, &out);
            EXPECT_LE(out.size(), 5000u) << d << " " << seed;
            if (s == DecodeStatus::Ok) {
                EXPECT_EQ(out.size(), 5000u) << d << " " << seed;
            }
        }
    }
    // A real -lh6- stream cut short ends as truncated (or damaged), never as complete.
    const std::string text = wordSoup(100000, 5);
    const std::string packed = encode(lzh::kLh6Params, lzh::EncoderEffort::Normal, text);
    for (size_t keep : {size_t{0}, packed.size() / 3, packed.size() - 40}) {
        lzh::StaticHuffmanDecoder decoder(lzh::kLh6Params);
        std::string out;
        const DecodeStatus s = decode(decoder, packed.substr(0, keep), text.size(), &out);
        EXPECT_NE(s, DecodeStatus::Ok) << keep;
        EXPECT_LE(out.size(), text.size());
    }
}
