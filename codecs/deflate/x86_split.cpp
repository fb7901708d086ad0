// The x86 branch split (see x86_split.h).
#include "codecs/deflate/x86_split.h"

#include "codecs/deflate/lzma2_coder.h"
#include "codecs/support/byte_feed.h"
#include "codecs/support/range_coder.h"
#include "common/byte_order.h"

#include <cstring>

namespace norvane::catchall {
namespace {

// E8 call, E9 jump, 0F 80..8F conditional jump: each followed by a 32-bit relative operand.
enum Kind { kNone = -1, kCall = 0, kJump = 1, kCondJump = 2 };

// Judges byte b, with the byte before it, as a branch opcode or not; encoder and decoder call it
// on the same byte pairs, so they find the same candidates.
Kind kindOf(uint8_t previous, uint8_t b) {
    if (b == 0xE8) return kCall;
    if (b == 0xE9) return kJump;
    if (previous == 0x0F && (b & 0xF0) == 0x80) return kCondJump;
    return kNone;
}

// The adaptive probability that a candidate is converted: calls by the byte before the opcode.
class Decisions {
public:
    // Calls pick one of 256 probabilities by the byte before the E8; jumps and conditional jumps
    // each have a single probability, chosen by kind.
    uint32_t& at(Kind kind, uint8_t previous) { return kind == kCall ? call_[previous] : other_[kind]; }

private:
    uint32_t call_[256] = {};
    uint32_t other_[3] = {};
};

// Zero marks a probability never learned and reads as 32768, even odds on the 0..65536 scale, so
// the zeroed arrays need no setup.
uint32_t probability(uint32_t p) { return p ? p : 32768; }
void learn(uint32_t& p, int bit) {
    uint32_t q = probability(p);
    // Moves q 1/32 of the way toward 65536 after a conversion, toward 0 otherwise: from 32768, a 1
    // gives 33792 and a 0 gives 31744. The clamp keeps q off 0, which would read as unlearned.
    q = bit ? q + ((65536 - q) >> 5) : q - (q >> 5);
    p = std::clamp<uint32_t>(q, 64, 65536 - 64);
}

void appendBody(std::vector<uint8_t>* out, const std::vector<uint8_t>& body) {
    uint8_t n[4];
    storeLe32(n, uint32_t(body.size()));
    out->insert(out->end(), n, n + 4);
    out->insert(out->end(), body.begin(), body.end());
}

// Reads a u32 little-endian length and then that many bytes, moving p past both; false when either
// runs past end.
bool takeBody(const uint8_t*& p, const uint8_t* end, const uint8_t** body, size_t* size) {
    if (end - p < 4) return false;
    *size = loadLe32(p);
    p += 4;
    if (size_t(end - p) < *size) return false;
    *body = p;
    p += *size;
    return true;
}

bool compress(const std::vector<uint8_t>& stream, int level, bool words, std::vector<uint8_t>* out,
              const EncodeReport& report) {
    // The reader hands LZMA2 successive slices of stream; at is the cursor kept between calls.
    size_t at = 0;
    return encodeLzma2(stream.size(), BranchFilter::None, level,
                       [&](uint8_t* buffer, size_t n) {
                           std::memcpy(buffer, stream.data() + at, n);
                           at += n;
                           return true;
                       },
                       out, report, words);
}

}  // namespace

bool encodeX86Split(const uint8_t* data, size_t size, int level, std::vector<uint8_t>* out,
                    const std::function<bool(uint64_t done)>& progress) {
    // Positions and targets are computed in uint32_t, so sizes from 2^31 up are refused, here and
    // in the decoder.
    if (size >= (uint64_t(1) << 31)) return false;
    std::vector<uint8_t> code, calls, jumps, decisions;
    code.reserve(size);
    codec::RangeEncoder rc(&decisions);
    Decisions p;
    uint8_t previous = 0;
    for (size_t i = 0, nextCheck = 0; i < size;) {
        if (i >= nextCheck) {
            if (!progress(0)) return false;  // a quick pass next to the coding that follows
            nextCheck = i + (size_t(1) << 20);
        }
        const uint8_t b = data[i++];
        code.push_back(b);
        const Kind kind = kindOf(previous, b);
        previous = b;
        // A candidate needs its whole 4-byte operand inside the data; one nearer the end gets no
        // decision at all, and the decoder makes the same test.
        if (kind == kNone || size - i < 4) continue;
        // i is the position after the opcode, so the target is i + 4 plus the operand, mod 2^32.
        // Example: E8 at 100 with operand 0x20 gives 105 + 32 = 137; operand -10 gives 95.
        const uint32_t target = uint32_t(i + 4) + loadLe32(data + i);
        // Only targets inside the data are converted; other operands stay in the code stream and
        // are scanned like any other bytes.
        const int convert = target < size;
        uint32_t& q = p.at(kind, data[i - 2 < size ? i - 2 : 0]);
        rc.encodeBit(probability(q), convert);
        learn(q, convert);
        if (!convert) continue;
        std::vector<uint8_t>& targets = kind == kCall ? calls : jumps;
        for (int k = 3; k >= 0; --k) targets.push_back(uint8_t(target >> (8 * k)));
        // The operand leaves the code stream and is not scanned; its last byte becomes previous,
        // as the decoder's rel[3] does.
        previous = data[i + 3];
        i += 4;
    }
    rc.finish();
    uint8_t head[8];
    storeLe64(head, size);
    out->insert(out->end(), head, head + 8);
    std::vector<uint8_t> body;
    // The code is about as long as the data; the target streams are short and come last.
    for (auto [stream, words] : {std::pair{&code, false}, {&calls, true}, {&jumps, true}}) {
        body.clear();
        const bool isCode = stream == &code;
        if (!compress(*stream, level, words, &body, [&](uint64_t done) { return progress(isCode ? done : size); }))
            return false;
        appendBody(out, body);
    }
    // The decisions carry no length; they run to the end of the body.
    out->insert(out->end(), decisions.begin(), decisions.end());
    return true;
}

bool decodeX86Split(const uint8_t* body, size_t bodySize, std::vector<uint8_t>* out) {
    if (bodySize < 8) return false;
    const uint64_t size = loadLe64(body);
    if (size >= (uint64_t(1) << 31)) return false;
    const uint8_t* p = body + 8;
    const uint8_t* end = body + bodySize;
    const uint8_t* part[3];
    size_t partSize[3];
    for (int k = 0; k < 3; ++k)
        if (!takeBody(p, end, &part[k], &partSize[k])) return false;
    std::vector<uint8_t> code, calls, jumps;
    // No part can decode to more bytes than the file, so each is capped at size.
    if (!decodeLzma2InMemory(part[0], partSize[0], size, &code) ||
        !decodeLzma2InMemory(part[1], partSize[1], size, &calls) ||
        !decodeLzma2InMemory(part[2], partSize[2], size, &jumps))
        return false;
    codec::MemoryFeed feed(p, size_t(end - p));
    codec::RangeDecoder rc(feed);
    Decisions q;
    out->clear();
    out->reserve(size_t(size));
    size_t codeAt = 0, callAt = 0, jumpAt = 0;
    uint8_t previous = 0;
    while (out->size() < size) {
        if (codeAt == code.size()) return false;
        const uint8_t b = code[codeAt++];
        out->push_back(b);
        const Kind kind = kindOf(previous, b);
        previous = b;
        // out so far equals the data up to the opcode, so i and the context byte are those the
        // encoder used.
        const size_t i = out->size();
        if (kind == kNone || size - i < 4) continue;
        uint32_t& prob = q.at(kind, (*out)[i >= 2 ? i - 2 : 0]);
        const int convert = rc.decodeBit(probability(prob));
        learn(prob, convert);
        if (!convert) continue;
        const std::vector<uint8_t>& targets = kind == kCall ? calls : jumps;
        size_t& at = kind == kCall ? callAt : jumpAt;
        if (targets.size() - at < 4) return false;
        const uint32_t target = uint32_t(targets[at]) << 24 | uint32_t(targets[at + 1]) << 16 |
                                uint32_t(targets[at + 2]) << 8 | targets[at + 3];
        at += 4;
        if (target >= size) return false;  // the encoder converts only targets inside the file
        uint8_t rel[4];
        // Reverses the encoder's target calculation mod 2^32, giving back the little-endian
        // operand.
        storeLe32(rel, target - uint32_t(i + 4));
        out->insert(out->end(), rel, rel + 4);
        previous = rel[3];
    }
    // Everything was used, and the decisions ended where they were written.
    return codeAt == code.size() && callAt == calls.size() && jumpAt == jumps.size() && !rc.damaged() &&
           feed.atEnd();
}

}  // namespace norvane::catchall
