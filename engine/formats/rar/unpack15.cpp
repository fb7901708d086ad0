// The RAR 1.5 decoder (unpack version 15). Its codes are not sent with the data: literals,
// distances and flag bytes are ranked by adaptive move-towards-front tables whose ranks are coded
// with fixed prefix tables, chosen by running averages of what was decoded. After a run of
// literals the stream may "stall" into a literal-only mode that ends by an escape code.
#include <array>
#include <memory>

#include "engine/methods/bit_input.h"
#include "engine/methods/lz_window.h"
#include "engine/formats/rar/unpacker.h"

namespace norvane::engine::rar {
namespace {

constexpr size_t kWindowSize = 64 * 1024;

// A fixed prefix table: codes whose first 16 bits (the low 4 cleared) lie below limits[i] take
// firstBits + i bits; base[bits] is the first value of the codes of that length.
struct RankTable {
    unsigned firstBits;
    std::array<uint32_t, 11> limits;
    std::array<uint32_t, 13> base;
};

constexpr RankTable kL1 = {2,
    {0x8000, 0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf200, 0xffff},
    {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
constexpr RankTable kL2 = {3,
    {0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf240, 0xffff, 0xffff},
    {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
constexpr RankTable kHf0 = {4,
    {0x8000, 0xc000, 0xe000, 0xf200, 0xf200, 0xf200, 0xf200, 0xf200, 0xffff, 0xffff, 0xffff},
    {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
constexpr RankTable kHf1 = {5,
    {0x2000, 0xc000, 0xe000, 0xf000, 0xf200, 0xf200, 0xf7e0, 0xffff, 0xffff, 0xffff, 0xffff},
    {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
constexpr RankTable kHf2 = {5,
    {0x1000, 0x2400, 0x8000, 0xc000, 0xfa00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
    {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
constexpr RankTable kHf3 = {6,
    {0x0800, 0x2400, 0xee00, 0xfe80, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
    {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
constexpr RankTable kHf4 = {8,
    {0xff00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

// The short-match length codes: entry i matches when the top bits of a byte equal pattern[i]
// over bits[i] bits. One entry's width follows the stream's Buf60 switch.
struct ShortCodes {
    std::array<uint8_t, 15> bits;
    std::array<uint8_t, 15> pattern;
    unsigned switchable;  // the entry whose width is 3 + buf60
};
constexpr ShortCodes kShort1 = {{1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4},
    {0, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0}, 1};
constexpr ShortCodes kShort2 = {{2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4},
    {0, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0}, 3};

// A table of 256 values kept in order of use: each entry holds value << 8 | a use counter, and
// place[] tells where the next value of a given counter moves to.
struct RankedSet {
    std::array<uint16_t, 256> entry;
    std::array<uint8_t, 256> place;

    // Restarts every counter: entries fall into eight groups of 32 with counters 7 down to 0.
    void resetCounters() {
        for (unsigned i = 0; i < 256; ++i)
            entry[i] = static_cast<uint16_t>((entry[i] & ~0xFF) | (7 - i / 32));
        place.fill(0);
        for (unsigned i = 0; i < 7; ++i) place[i] = static_cast<uint8_t>((7 - i) * 32);
    }
    // Returns the entry at rank, counts its use and moves it forward. All counters restart when
    // the count would pass limit (or wrap to zero).
    uint16_t take(unsigned rank, unsigned limit) {
        uint16_t value;
        unsigned target;
        for (;;) {
            value = entry[rank];
            target = place[value & 0xFF]++;
            ++value;
            if ((value & 0xFF) != 0 && (value & 0xFF) <= limit) break;
            resetCounters();  // counters are now at most 7, so the next round breaks
        }
        entry[rank] = entry[target];
        entry[target] = value;
        return value;
    }
};

class Unpacker15 final : public Unpacker {
public:
    Unpacker15() : window_(kWindowSize) {}
    UnpackStatus unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) override;

private:
    void resetModel();
    unsigned decodeRank(const RankTable& t);
    void getFlags();
    void literal();
    void longMatch();
    void shortMatch();
    void copy(uint32_t distance, uint32_t length) { window_.copy(distance, length); }
    void remember(uint32_t distance, uint32_t length);

    LzWindow window_;
    BitInput* bits_ = nullptr;
    bool started_ = false;

    // Adaptive model, kept across the entries of a solid archive.
    RankedSet literals_;   // literal bytes
    RankedSet distances_;  // high bytes of long-match distances
    RankedSet flags_;      // flag bytes
    std::array<uint8_t, 256> shortDistances_;  // short-match distances, move-one-up ordered
    unsigned avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
    unsigned numHuf_ = 0, buf60_ = 0, maxDist3_ = 0, nhfb_ = 0, nlzb_ = 0;
    std::array<uint32_t, 4> oldDist_{};
    unsigned oldDistPtr_ = 0;
    uint32_t lastDist_ = 0, lastLength_ = 0;

    // Per-entry state.
    unsigned flagBuf_ = 0;
    int flagsCnt_ = 0;
    bool stMode_ = false;
    unsigned lCount_ = 0;
};

void Unpacker15::resetModel() {
    for (unsigned i = 0; i < 256; ++i) {
        literals_.entry[i] = distances_.entry[i] = static_cast<uint16_t>(i << 8);
        flags_.entry[i] = static_cast<uint16_t>(((0x100 - i) & 0xFF) << 8);
        shortDistances_[i] = static_cast<uint8_t>(i);
    }
    literals_.place.fill(0);
    flags_.place.fill(0);
    distances_.resetCounters();
    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = numHuf_ = buf60_ = 0;
    avrPlc_ = 0x3500;
    maxDist3_ = 0x2001;
    nhfb_ = nlzb_ = 0x80;
    oldDist_.fill(0);
    oldDistPtr_ = 0;
    lastDist_ = lastLength_ = 0;
}

unsigned Unpacker15::decodeRank(const RankTable& t) {
    const uint32_t v = bits_->peek16() & 0xfff0;
    unsigned i = 0, n = t.firstBits;
    while (t.limits[i] <= v) ++i, ++n;  // the last limit (0xffff) is above every v
    bits_->skip(n);
    return ((v - (i ? t.limits[i - 1] : 0)) >> (16 - n)) + t.base[n];
}

void Unpacker15::getFlags() {
    const unsigned rank = decodeRank(kHf2);
    if (rank > 255) return;  // a damaged stream; the flags stay as they were
    flagBuf_ = flags_.take(rank, 0xFF) >> 8;
}

void Unpacker15::remember(uint32_t distance, uint32_t length) {
    oldDist_[oldDistPtr_] = distance;
    oldDistPtr_ = (oldDistPtr_ + 1) & 3;
    lastLength_ = length;
    lastDist_ = distance;
    copy(distance, length);
}

void Unpacker15::literal() {
    const uint32_t field = bits_->peek16();
    unsigned rank;
    if (avrPlc_ > 0x75ff) rank = decodeRank(kHf4);
    else if (avrPlc_ > 0x5dff) rank = decodeRank(kHf3);
    else if (avrPlc_ > 0x35ff) rank = decodeRank(kHf2);
    else if (avrPlc_ > 0x0dff) rank = decodeRank(kHf1);
    else rank = decodeRank(kHf0);
    rank &= 0xFF;
    if (stMode_) {
        // In the literal-only mode rank 0 is the escape: to normal mode, or a short match.
        if (rank == 0 && field > 0xfff) rank = 0x100;
        if (rank-- == 0) {
            const uint32_t next = bits_->peek16();
            bits_->skip(1);
            if (next & 0x8000) {
                numHuf_ = 0;
                stMode_ = false;
                return;
            }
            const uint32_t length = (next & 0x4000) ? 4 : 3;
            bits_->skip(1);
            uint32_t distance = decodeRank(kHf2);
            distance = (distance << 5) | (bits_->peek16() >> 11);
            bits_->skip(5);
            copy(distance, length);
            return;
        }
    } else if (numHuf_++ >= 16 && flagsCnt_ == 0) {
        stMode_ = true;
    }
    avrPlc_ += rank;
    avrPlc_ -= avrPlc_ >> 8;
    nhfb_ += 16;
    if (nhfb_ > 0xff) {
        nhfb_ = 0x90;
        nlzb_ >>= 1;
    }
    window_.put(static_cast<uint8_t>(literals_.entry[rank] >> 8));
    literals_.take(rank, 0xa1);
}

void Unpacker15::longMatch() {
    numHuf_ = 0;
    nlzb_ += 16;
    if (nlzb_ > 0xff) {
        nlzb_ = 0x90;
        nhfb_ >>= 1;
    }
    const unsigned oldAvr2 = avrLn2_;
    uint32_t length;
    if (avrLn2_ >= 122) {
        length = decodeRank(kL2);
    } else if (avrLn2_ >= 64) {
        length = decodeRank(kL1);
    } else {
        const uint32_t field = bits_->peek16();
        if (field < 0x100) {
            length = field;
            bits_->skip(16);
        } else {
            length = 0;
            while (((field << length) & 0x8000) == 0) ++length;
            bits_->skip(length + 1);
        }
    }
    avrLn2_ += length;
    avrLn2_ -= avrLn2_ >> 5;

    unsigned place;
    if (avrPlcB_ > 0x28ff) place = decodeRank(kHf2);
    else if (avrPlcB_ > 0x6ff) place = decodeRank(kHf1);
    else place = decodeRank(kHf0);
    avrPlcB_ += place;
    avrPlcB_ -= avrPlcB_ >> 8;
    uint32_t distance = distances_.take(place & 0xFF, 0xFF);
    distance = ((distance & 0xff00) | (bits_->peek16() >> 8)) >> 1;
    bits_->skip(7);

    const unsigned oldAvr3 = avrLn3_;
    if (length != 1 && length != 4) {
        if (length == 0 && distance <= maxDist3_) {
            ++avrLn3_;
            avrLn3_ -= avrLn3_ >> 8;
        } else if (avrLn3_ > 0) {
            --avrLn3_;
        }
    }
    length += 3;
    if (distance >= maxDist3_) ++length;
    if (distance <= 256) length += 8;
    maxDist3_ = (oldAvr3 > 0xb0 || (avrPlc_ >= 0x2a00 && oldAvr2 < 0x40)) ? 0x7f00 : 0x2001;
    remember(distance, length);
}

void Unpacker15::shortMatch() {
    numHuf_ = 0;
    uint32_t field = bits_->peek16();
    if (lCount_ == 2) {
        bits_->skip(1);
        if (field >= 0x8000) {
            copy(lastDist_, lastLength_);
            return;
        }
        field <<= 1;
        lCount_ = 0;
    }
    field = (field >> 8) & 0xFF;

    const ShortCodes& codes = avrLn1_ < 37 ? kShort1 : kShort2;
    unsigned code = 0, width = 0;
    for (; code < codes.bits.size(); ++code) {
        width = code == codes.switchable ? 3 + buf60_ : codes.bits[code];
        if (((field ^ codes.pattern[code]) & ~(0xffu >> width) & 0xFF) == 0) break;
    }
    bits_->skip(width);  // the codes cover every byte, so some entry matched

    if (code >= 9) {
        if (code == 9) {
            ++lCount_;
            copy(lastDist_, lastLength_);
            return;
        }
        lCount_ = 0;
        if (code == 14) {
            const uint32_t length = decodeRank(kL2) + 5;
            const uint32_t distance = (bits_->peek16() >> 1) | 0x8000;
            bits_->skip(15);
            lastLength_ = length;
            lastDist_ = distance;
            copy(distance, length);
            return;
        }
        // Codes 10-13 repeat one of the last four distances.
        const uint32_t distance = oldDist_[(oldDistPtr_ - (code - 9)) & 3];
        uint32_t length = decodeRank(kL1) + 2;
        if (length == 0x101 && code == 10) {
            buf60_ ^= 1;
            return;
        }
        if (distance > 256) ++length;
        if (distance >= maxDist3_) ++length;
        remember(distance, length);
        return;
    }

    lCount_ = 0;
    avrLn1_ += code;
    avrLn1_ -= avrLn1_ >> 4;
    const unsigned place = decodeRank(kHf2) & 0xFF;
    const uint32_t distance = shortDistances_[place];
    if (place > 0) {  // move one place towards the front
        shortDistances_[place] = shortDistances_[place - 1];
        shortDistances_[place - 1] = static_cast<uint8_t>(distance);
    }
    remember(distance + 1, code + 2);
}

UnpackStatus Unpacker15::unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) {
    if (!solid || !started_) resetModel();
    started_ = true;
    window_.startEntry(unpackedSize, solid, sink);
    BitInput bits(in);
    bits_ = &bits;
    flagBuf_ = 0;
    stMode_ = false;
    lCount_ = 0;
    flagsCnt_ = 0;
    if (unpackedSize == 0) return UnpackStatus::Ok;

    bits.refill();
    getFlags();
    flagsCnt_ = 8;
    while (window_.remaining() > 0) {
        bits.refill();  // one step reads far less than the look-ahead this keeps
        if (bits.exhausted() || bits.readError()) return UnpackStatus::Damaged;
        if (!window_.flushIfFull()) return UnpackStatus::Stopped;
        if (stMode_) {
            literal();
            continue;
        }
        // Each flag byte chooses, two bits at a time, among literal, long and short matches;
        // which of literal and long match gets the shorter code follows their recent frequency.
        if (--flagsCnt_ < 0) {
            getFlags();
            flagsCnt_ = 7;
        }
        if (flagBuf_ & 0x80) {
            flagBuf_ = (flagBuf_ << 1) & 0xFF;
            if (nlzb_ > nhfb_) longMatch();
            else literal();
            continue;
        }
        flagBuf_ = (flagBuf_ << 1) & 0xFF;
        if (--flagsCnt_ < 0) {
            getFlags();
            flagsCnt_ = 7;
        }
        if (flagBuf_ & 0x80) {
            flagBuf_ = (flagBuf_ << 1) & 0xFF;
            if (nlzb_ > nhfb_) literal();
            else longMatch();
        } else {
            flagBuf_ = (flagBuf_ << 1) & 0xFF;
            shortMatch();
        }
    }
    if (bits.exhausted() || bits.readError()) return UnpackStatus::Damaged;
    return window_.flush() ? UnpackStatus::Ok : UnpackStatus::Stopped;
}

}  // namespace

std::unique_ptr<Unpacker> MakeUnpacker15() { return std::make_unique<Unpacker15>(); }

}  // namespace norvane::engine::rar
