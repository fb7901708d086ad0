// Block layout, as the decoder reads it: the token count (16 bits); the length table (19
// symbols) with a 2-bit count of zeros after its third entry; the main table's lengths coded
// through it (symbols 0-2 are runs of zeros: one, 3-18 with 4 bits, 20-531 with 9 bits; a run of
// 19 is one plus eighteen); the position table; then the tokens. A table with one symbol is sent
// as a count of 0 and the symbol.
#include "engine/lzh/static_huffman_encoder.h"

#include "engine/lzh/code_lengths.h"

#include <algorithm>

namespace norvane::engine::lzh {
namespace {

// 32,768 tokens per block, so the count fits the 16-bit field that opens each block.
constexpr size_t kBlockTokens = 0x8000;
constexpr unsigned kMaxCodeLength = 16;
constexpr unsigned kMainCountBits = 9, kLengthCountBits = 5;

// The fields run maxChain, niceLength, lazyLimit, goodLength, tooFar; Best searches chains of 4096
// and sets both limits to the longest match.
ParserSettings settingsFor(EncoderEffort effort) {
    switch (effort) {
        case EncoderEffort::Fast: return {16, 32, 8, 8, 2048};
        case EncoderEffort::Normal: return {256, 128, 32, 16, 4096};
        case EncoderEffort::Best: break;
    }
    return {4096, kMaxMatch, kMaxMatch, 32, 4096};
}

// The bit length of distance - 1. Distance 1 is class 0, distance 2 is class 1, and distance 5 (4,
// binary 100) is class 3 with two extra bits holding 0.
unsigned positionClass(uint32_t distance) {
    const uint32_t p = distance - 1;
    unsigned c = 0;
    for (uint32_t v = p; v; v >>= 1) ++c;
    return c;
}

struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    int only = -1;  // the one symbol of a one-symbol table (or none used: 0)

    // When at most one symbol is used, `only` records it (0 when none is used) and no codes are
    // built, so nothing gets a length.
    static Code build(const std::vector<uint32_t>& freqs) {
        Code c;
        size_t used = 0;
        for (size_t s = 0; s < freqs.size(); ++s)
            if (freqs[s]) {
                ++used;
                c.only = static_cast<int>(s);
            }
        if (used <= 1) {
            if (used == 0) c.only = 0;
            c.lengths.assign(freqs.size(), 0);
            c.codes.assign(freqs.size(), 0);
            return c;
        }
        c.only = -1;
        c.lengths = LimitedCodeLengths(freqs, kMaxCodeLength);
        c.codes = CanonicalCodes(c.lengths);
        return c;
    }
    // A one-symbol table writes no bits, because the decoder's constant table reads none.
    void put(BitOutput& out, unsigned symbol) const {
        if (only < 0) out.put(codes[symbol], lengths[symbol]);
    }
};

// A small table's lengths: 3 bits each, 7 and above as 7 plus that many more 1 bits and a 0.
void writeSmallTable(BitOutput& out, const Code& code, unsigned countBits, int gapAfter) {
    // A count of 0 followed by the symbol makes the decoder set a constant table.
    if (code.only >= 0) {
        out.put(0, countBits);
        out.put(static_cast<uint32_t>(code.only), countBits);
        return;
    }
    unsigned n = static_cast<unsigned>(code.lengths.size());
    while (n > 0 && code.lengths[n - 1] == 0) --n;
    out.put(n, countBits);
    unsigned i = 0;
    while (i < n) {
        const unsigned len = code.lengths[i++];
        if (len <= 6) out.put(len, 3);
        else out.put((1u << (len - 3)) - 2, len - 3);
        if (static_cast<int>(i) == gapAfter) {
            while (i < 6 && i < n && code.lengths[i] == 0) ++i;
            out.put((i - 3) & 3, 2);
        }
    }
}

// The main table's lengths as length-table symbols (with their extra bits for zero runs).
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extraBits;
    uint16_t extra;
};

// Trailing zero lengths are dropped, because the count sent before these symbols ends the table.
// Each non-zero length L becomes symbol L + 2.
std::vector<LengthSymbol> mainLengthSymbols(const std::vector<uint8_t>& lengths) {
    std::vector<LengthSymbol> out;
    size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) --n;
    for (size_t i = 0; i < n;) {
        if (lengths[i] != 0) {
            out.push_back({static_cast<uint8_t>(lengths[i] + 2), 0, 0});
            ++i;
            continue;
        }
        size_t run = 0;
        while (i < n && lengths[i] == 0) {
            ++run;
            ++i;
        }
        // Runs of one or two zeros cost one symbol 0 each. Runs of 3-18 use symbol 1 with run - 3
        // in 4 bits, and runs of 20 or more use symbol 2 with run - 20 in 9 bits.
        if (run <= 2) {
            for (size_t k = 0; k < run; ++k) out.push_back({0, 0, 0});
        } else if (run <= 18) {
            out.push_back({1, 4, static_cast<uint16_t>(run - 3)});
        } else if (run == 19) {
            out.push_back({0, 0, 0});
            out.push_back({1, 4, 15});
        } else {
            out.push_back({2, kMainCountBits, static_cast<uint16_t>(run - 20)});
        }
    }
    return out;
}

}  // namespace

StaticHuffmanEncoder::StaticHuffmanEncoder(const StaticHuffmanParams& params, EncoderEffort effort, DataSink& out)
    : params_(params), parser_(params.dictionaryBits, kMinMatch, kMaxMatch, settingsFor(effort)), out_(out) {
    tokens_.reserve(kBlockTokens);
}

// Each block's codes are built from the frequencies of its own tokens, so each block carries its
// own tables.
bool StaticHuffmanEncoder::sendBlock() {
    if (tokens_.empty()) return true;
    std::vector<uint32_t> mainFreq(kMainSymbols, 0), positionFreq(params_.positionClasses, 0);
    for (uint32_t t : tokens_) {
        if (isMatch(t)) {
            ++mainFreq[256 + tokenLength(t) - kMinMatch];
            ++positionFreq[positionClass(tokenDistance(t))];
        } else {
            ++mainFreq[t];
        }
    }
    const Code main = Code::build(mainFreq);
    const Code positions = Code::build(positionFreq);
    bits_.put(static_cast<uint32_t>(tokens_.size()), 16);
    // The length table goes out as a one-symbol table of symbol 0 and the main count as 0; the
    // decoder then reads the main table's only symbol without using the length table.
    if (main.only >= 0) {
        // One symbol only: an empty length table, then the symbol itself.
        bits_.put(0, kLengthCountBits);
        bits_.put(0, kLengthCountBits);
        bits_.put(0, kMainCountBits);
        bits_.put(static_cast<uint32_t>(main.only), kMainCountBits);
    } else {
        const std::vector<LengthSymbol> symbols = mainLengthSymbols(main.lengths);
        std::vector<uint32_t> lengthFreq(kLengthSymbols, 0);
        for (const LengthSymbol& s : symbols) ++lengthFreq[s.symbol];
        const Code lengthCode = Code::build(lengthFreq);
        writeSmallTable(bits_, lengthCode, kLengthCountBits, 3);
        unsigned n = kMainSymbols;
        while (n > 0 && main.lengths[n - 1] == 0) --n;
        // The count matches the trimmed length list that mainLengthSymbols coded, so the decoder
        // stops after the last non-zero length.
        bits_.put(n, kMainCountBits);
        for (const LengthSymbol& s : symbols) {
            lengthCode.put(bits_, s.symbol);
            if (s.extraBits) bits_.put(s.extra, s.extraBits);
        }
    }
    writeSmallTable(bits_, positions, params_.positionCountBits, -1);
    for (uint32_t t : tokens_) {
        if (!isMatch(t)) {
            main.put(bits_, t);
            continue;
        }
        main.put(bits_, 256 + tokenLength(t) - kMinMatch);
        const uint32_t distance = tokenDistance(t);
        const unsigned c = positionClass(distance);
        positions.put(bits_, c);
        // Class c > 1 sends the distance's low c - 1 bits; distance 5 (class 3) sends 4 - 4 = 0 in
        // 2 bits.
        if (c > 1) bits_.put((distance - 1) - (1u << (c - 1)), c - 1);
    }
    tokens_.clear();
    return true;
}

bool StaticHuffmanEncoder::drain(bool all) {
    std::vector<uint8_t>& bytes = bits_.bytes();
    // Output is held until 64 KiB have gathered, except on the final drain; written_ counts bytes
    // as they are handed to the sink.
    if (bytes.empty() || (!all && bytes.size() < 64 * 1024)) return true;
    written_ += bytes.size();
    const bool ok = out_.write(bytes.data(), bytes.size());
    bytes.clear();
    return ok;
}

// Each round appends what fits, parses while look-ahead allows, and sends a block once 32,768
// tokens have gathered, so tokens_ never holds more than one block.
bool StaticHuffmanEncoder::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t took = parser_.append(data, size);
        data += took;
        size -= took;
        parser_.parse(tokens_, kBlockTokens, false);
        if (tokens_.size() >= kBlockTokens && (!sendBlock() || !drain(false))) return false;
    }
    return true;
}

// The final parse consumes the look-ahead that write held back. The last, possibly shorter, block
// goes out next, and flushBits pads its final byte before everything is handed over.
bool StaticHuffmanEncoder::finish() {
    while (!parser_.drained()) {
        parser_.parse(tokens_, kBlockTokens, true);
        if (tokens_.size() >= kBlockTokens && (!sendBlock() || !drain(false))) return false;
    }
    sendBlock();
    bits_.flushBits();
    return drain(true);
}

}  // namespace norvane::engine::lzh
