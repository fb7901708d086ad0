// The RAR 2.0 decoder (unpack versions 20 and 26): LZ with Huffman codes whose lengths are sent
// delta-coded against the previous tables, or a multimedia mode that codes up to four interleaved
// audio channels as the error of an adaptive linear predictor. Tables, window, distance cache and
// predictor carry over between the entries of a solid archive.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "engine/methods/bit_input.h"
#include "engine/methods/huffman_table.h"
#include "engine/methods/lz_window.h"
#include "engine/formats/rar/unpacker.h"

namespace norvane::engine::rar {
namespace {

constexpr size_t kWindowSize = 1024 * 1024;
constexpr unsigned kMainCodes = 298;    // literals, repeats, table switch, lengths
constexpr unsigned kDistCodes = 48;
constexpr unsigned kRepLenCodes = 28;   // lengths after a cached distance
constexpr unsigned kLevelCodes = 19;    // the code of the table lengths
constexpr unsigned kAudioCodes = 257;   // 256 deltas and the table switch
constexpr unsigned kMaxChannels = 4;
constexpr unsigned kLzTableSize = kMainCodes + kDistCodes + kRepLenCodes;

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16, 20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint32_t kDistBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t kDistBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr uint8_t kShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortDistBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// One audio channel's predictor: the next sample is guessed from the last one, its recent
// differences and the previous channel's difference, with weights K tuned every 32 samples
// towards whichever weight change would have made the smallest errors.
struct AudioChannel {
    int k[5] = {};
    int d[4] = {};  // d[0]: last difference; d[1..3]: its successive changes
    int lastDelta = 0;
    int lastChar = 0;
    unsigned dif[11] = {};
    unsigned byteCount = 0;

    uint8_t decode(int delta, int& channelDelta);
};

uint8_t AudioChannel::decode(int delta, int& channelDelta) {
    ++byteCount;
    d[3] = d[2];
    d[2] = d[1];
    d[1] = lastDelta - d[0];
    d[0] = lastDelta;
    int predicted = 8 * lastChar + k[0] * d[0] + k[1] * d[1] + k[2] * d[2] + k[3] * d[3] +
                    k[4] * channelDelta;
    predicted = (predicted >> 3) & 0xFF;
    const unsigned ch = static_cast<unsigned>(predicted - delta);

    // The error each weight change would have left: dif[0] none, then minus and plus per weight.
    const int err = static_cast<int8_t>(delta) * 8;
    const int inputs[5] = {d[0], d[1], d[2], d[3], channelDelta};
    dif[0] += std::abs(err);
    for (int i = 0; i < 5; ++i) {
        dif[1 + 2 * i] += std::abs(err - inputs[i]);
        dif[2 + 2 * i] += std::abs(err + inputs[i]);
    }
    channelDelta = lastDelta = static_cast<int8_t>(ch - static_cast<unsigned>(lastChar));
    lastChar = static_cast<int>(ch);  // only its low byte matters to the next prediction

    if ((byteCount & 0x1F) == 0) {
        unsigned best = 0, bestDif = dif[0];
        dif[0] = 0;
        for (unsigned i = 1; i < 11; ++i) {
            if (dif[i] < bestDif) {
                bestDif = dif[i];
                best = i;
            }
            dif[i] = 0;
        }
        if (best > 0) {
            int& w = k[(best - 1) / 2];
            if (best % 2 == 1) {
                if (w >= -16) --w;
            } else if (w < 16) {
                ++w;
            }
        }
    }
    return static_cast<uint8_t>(ch);
}

class Unpacker20 final : public Unpacker {
public:
    Unpacker20() : window_(kWindowSize) {
        // Empty tables until a stream sends some, so that no decode ever meets an unbuilt table.
        const uint8_t none[kMainCodes] = {};
        for (HuffmanTable* t : {&mainCode_, &distCode_, &repLenCode_}) t->build(none, kMainCodes);
        for (HuffmanTable& t : audioCode_) t.build(none, kAudioCodes);
    }
    UnpackStatus unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) override;

private:
    void reset();
    bool readTables(BitInput& bits);
    void match(uint32_t distance, uint32_t length);
    // One step of decoding; false on damage.
    bool step(BitInput& bits);
    void readTrailingTables(BitInput& bits);

    LzWindow window_;
    bool started_ = false;
    bool tablesRead_ = false;
    bool audio_ = false;
    unsigned channels_ = 1, curChannel_ = 0;
    int channelDelta_ = 0;
    std::array<AudioChannel, kMaxChannels> audioState_{};
    std::array<uint8_t, kAudioCodes * kMaxChannels> oldLengths_{};
    HuffmanTable mainCode_, distCode_, repLenCode_;
    std::array<HuffmanTable, kMaxChannels> audioCode_;
    std::array<uint32_t, 4> oldDist_{};
    unsigned oldDistPtr_ = 0;
    uint32_t lastDist_ = 0, lastLength_ = 0;
};

void Unpacker20::reset() {
    tablesRead_ = false;
    audio_ = false;
    channels_ = 1;
    curChannel_ = 0;
    channelDelta_ = 0;
    audioState_ = {};
    oldLengths_.fill(0);
    oldDist_.fill(0);
    oldDistPtr_ = 0;
    lastDist_ = lastLength_ = 0;
}

bool Unpacker20::readTables(BitInput& bits) {
    bits.refill();
    const uint32_t head = bits.peek16();
    audio_ = (head & 0x8000) != 0;
    if (!(head & 0x4000)) oldLengths_.fill(0);  // lengths are sent whole, not as changes
    bits.skip(2);
    unsigned tableSize = kLzTableSize;
    if (audio_) {
        channels_ = ((head >> 12) & 3) + 1;
        if (curChannel_ >= channels_) curChannel_ = 0;
        bits.skip(2);
        tableSize = kAudioCodes * channels_;
    }

    uint8_t levelLengths[kLevelCodes];
    for (uint8_t& len : levelLengths) {
        bits.refill();
        len = static_cast<uint8_t>(bits.take(4));
    }
    HuffmanTable levels;
    levels.build(levelLengths, kLevelCodes);

    std::array<uint8_t, kAudioCodes * kMaxChannels> lengths{};
    for (unsigned i = 0; i < tableSize;) {
        bits.refill();
        if (bits.exhausted()) return false;
        const unsigned sym = levels.decode(bits);
        if (sym < 16) {
            lengths[i] = static_cast<uint8_t>((sym + oldLengths_[i]) & 0xF);
            ++i;
        } else if (sym == 16) {  // repeat the previous length 3-6 times
            if (i == 0) return false;
            unsigned n = bits.take(2) + 3;
            for (; n > 0 && i < tableSize; --n, ++i) lengths[i] = lengths[i - 1];
        } else {  // 17: 3-10 zeros, 18: 11-138 zeros
            unsigned n = sym == 17 ? bits.take(3) + 3 : bits.take(7) + 11;
            for (; n > 0 && i < tableSize; --n) lengths[i++] = 0;
        }
    }
    if (bits.exhausted()) return false;
    tablesRead_ = true;
    if (audio_) {
        for (unsigned c = 0; c < channels_; ++c) audioCode_[c].build(&lengths[c * kAudioCodes], kAudioCodes);
    } else {
        mainCode_.build(&lengths[0], kMainCodes);
        distCode_.build(&lengths[kMainCodes], kDistCodes);
        repLenCode_.build(&lengths[kMainCodes + kDistCodes], kRepLenCodes);
    }
    std::copy(lengths.begin(), lengths.begin() + tableSize, oldLengths_.begin());
    return true;
}

void Unpacker20::match(uint32_t distance, uint32_t length) {
    oldDist_[oldDistPtr_++ & 3] = distance;
    lastDist_ = distance;
    lastLength_ = length;
    window_.copy(distance, length);
}

bool Unpacker20::step(BitInput& bits) {
    if (audio_) {
        const unsigned sym = audioCode_[curChannel_].decode(bits);
        if (sym == 256) return readTables(bits);
        window_.put(audioState_[curChannel_].decode(sym, channelDelta_));
        if (++curChannel_ == channels_) curChannel_ = 0;
        return true;
    }

    const unsigned sym = mainCode_.decode(bits);
    if (sym < 256) {
        window_.put(static_cast<uint8_t>(sym));
        return true;
    }
    if (sym >= 270) {  // a new match: length code, then distance code
        const unsigned lc = sym - 270;
        uint32_t length = kLengthBase[lc] + 3;
        if (kLengthBits[lc]) length += bits.take(kLengthBits[lc]);
        const unsigned dc = distCode_.decode(bits);
        uint32_t distance = kDistBase[dc] + 1;
        if (kDistBits[dc]) distance += bits.take(kDistBits[dc]);
        if (distance >= 0x2000) {
            ++length;
            if (distance >= 0x40000) ++length;
        }
        match(distance, length);
        return true;
    }
    if (sym == 269) return readTables(bits);
    if (sym == 256) {  // the last match again
        match(lastDist_, lastLength_);
        return true;
    }
    if (sym < 261) {  // one of the last four distances, with a new length
        const uint32_t distance = oldDist_[(oldDistPtr_ - (sym - 256)) & 3];
        const unsigned lc = repLenCode_.decode(bits);
        uint32_t length = kLengthBase[lc] + 2;
        if (kLengthBits[lc]) length += bits.take(kLengthBits[lc]);
        if (distance >= 0x101) {
            ++length;
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) ++length;
            }
        }
        match(distance, length);
        return true;
    }
    // 261-268: a two-byte match at a short distance.
    const unsigned sc = sym - 261;
    uint32_t distance = kShortDistBase[sc] + 1;
    distance += bits.take(kShortDistBits[sc]);
    match(distance, 2);
    return true;
}

// True when at least n bytes, counted from the one holding the next bit, are left. BitInput
// reads zeros for kSlack bytes past the end before it counts as exhausted; a copy of it that
// skips n - 1 + kSlack bytes is exhausted exactly when fewer than n are left. The copy reads
// nothing: after refill() the data is either at its end or at least 64 bytes ahead.
bool hasBytes(BitInput& bits, size_t n) {
    bits.refill();
    BitInput probe = bits;
    probe.skip(static_cast<unsigned>((n - 1 + BitInput::kSlack) * 8));
    return !probe.exhausted();
}

// A stream may end an entry with the switch to new tables for the next entry of a solid archive;
// they are read here, where the entry's own bits end.
void Unpacker20::readTrailingTables(BitInput& bits) {
    if (!hasBytes(bits, 5)) return;
    const unsigned sym = audio_ ? audioCode_[curChannel_].decode(bits) : mainCode_.decode(bits);
    if (sym == (audio_ ? 256 : 269) && !readTables(bits)) tablesRead_ = false;
}

UnpackStatus Unpacker20::unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) {
    if (!solid || !started_) reset();
    started_ = true;
    window_.startEntry(unpackedSize, solid, sink);
    if (unpackedSize == 0) return UnpackStatus::Ok;
    BitInput bits(in);
    if (!tablesRead_ && !readTables(bits)) return UnpackStatus::Damaged;
    while (window_.remaining() > 0) {
        if (!window_.flushIfFull()) return UnpackStatus::Stopped;
        bits.refill();  // one step reads far less than the look-ahead this keeps
        if (!step(bits) || bits.exhausted() || bits.readError()) {
            tablesRead_ = false;
            return UnpackStatus::Damaged;
        }
    }
    readTrailingTables(bits);
    return window_.flush() ? UnpackStatus::Ok : UnpackStatus::Stopped;
}

}  // namespace

std::unique_ptr<Unpacker> MakeUnpacker20() { return std::make_unique<Unpacker20>(); }

}  // namespace norvane::engine::rar
