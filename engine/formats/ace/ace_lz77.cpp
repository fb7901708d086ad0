// The LZ77 symbol decoder. A block's symbols are read in full before any is used, as the encoder
// wrote them: a mode change inside a block takes effect where it stands, but its parameters (and
// whatever the next mode reads first) come after the whole block in the bit stream.
#include "engine/formats/ace/ace_lz77.h"

#include <algorithm>

namespace norvane::engine::ace {
namespace {

constexpr unsigned kMaxCodeWidth = 11;
constexpr unsigned kMaxDictionaryBits = 22;
constexpr unsigned kTypeCode = 260 + kMaxDictionaryBits + 1;      // 283
constexpr unsigned kMainCodes = 260 + kMaxDictionaryBits + 2;     // 284
constexpr unsigned kLengthCodes = 255;
constexpr uint32_t kMaxDistanceAtLength2 = 255;
constexpr uint32_t kMaxDistanceAtLength3 = 8191;

}  // namespace

AceMode ReadAceMode(BitInput& in) {
    in.refill();
    AceMode m;
    m.mode = static_cast<uint8_t>(in.take(8));
    if (m.mode == AceMode::Delta) {
        m.deltaDistance = static_cast<uint8_t>(in.take(8));
        m.deltaLength = TakeBits(in, 17);
    } else if (m.mode == AceMode::Exe) {
        m.exeMode = static_cast<uint8_t>(in.take(8));
    }
    return m;
}

AceLz77::AceLz77() : dict_(kSize, 0) {}

void AceLz77::startEntry(bool solid) {
    block_.clear();
    next_ = 0;
    std::fill(std::begin(history_), std::end(history_), 0);
    pendingLength_ = pendingDistance_ = 0;
    if (!solid) {
        // Only what the last entries wrote needs clearing: the rest is zero still.
        std::fill(dict_.begin(), dict_.begin() + static_cast<std::ptrdiff_t>(std::min(used_, kSize)), 0);
        pos_ = 0;
        used_ = 0;
    }
}

void AceLz77::record(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        dict_[pos_] = data[i];
        pos_ = (pos_ + 1) & kMask;
    }
    used_ += size;
}

bool AceLz77::readBlock(BitInput& in) {
    block_.clear();
    next_ = 0;
    if (!symbols_.read(in, kMaxCodeWidth, kMainCodes) || !lengths_.read(in, kMaxCodeWidth, kLengthCodes)) return false;
    in.refill();
    const unsigned count = in.take(15);
    block_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        in.refill();
        if (in.exhausted()) return false;
        Symbol s{};
        s.code = static_cast<uint16_t>(symbols_.decode(in));
        if (s.code > kTypeCode) return false;
        if (s.code == kTypeCode) {
            s.mode = ReadAceMode(in);
        } else if (s.code > 255) {
            if (s.code > 259) {
                // The distance's width; its top bit is implied.
                const unsigned bits = s.code - 260u;
                s.distance = bits < 2 ? bits : TakeBits(in, bits - 1) + (1u << (bits - 1));
            }
            in.refill();
            s.length = static_cast<uint16_t>(lengths_.decode(in));
            if (s.length > kLengthCodes) return false;
        }
        block_.push_back(s);
    }
    return true;
}

Lz77Status AceLz77::read(BitInput& in, size_t want, std::vector<uint8_t>& out, AceMode* next) {
    size_t have = 0;
    auto drainCopy = [&]() {
        while (pendingLength_ && have < want) {
            put(dict_[(pos_ - pendingDistance_) & kMask], out);
            --pendingLength_;
            ++have;
        }
    };
    drainCopy();
    // A mode change right behind the bytes wanted is taken now, so the next mode starts cleanly;
    // not while a copy is unfinished, whose bytes belong before the next mode's.
    while (have < want || (!pendingLength_ && next_ < block_.size() && block_[next_].code == kTypeCode)) {
        if (next_ == block_.size()) {
            if (have == want) break;
            if (in.exhausted() || !readBlock(in)) return Lz77Status::Damaged;
            continue;
        }
        const Symbol& s = block_[next_++];
        if (s.code < 256) {
            put(static_cast<uint8_t>(s.code), out);
            ++have;
            continue;
        }
        if (s.code == kTypeCode) {
            *next = s.mode;
            return Lz77Status::ModeChange;
        }
        uint32_t length = s.length;
        uint32_t distance;
        if (s.code > 259) {
            distance = s.distance;
            std::copy(history_ + 1, history_ + 4, history_);
            history_[3] = distance;
            length += distance <= kMaxDistanceAtLength2 ? 2 : distance <= kMaxDistanceAtLength3 ? 3 : 4;
        } else {
            // One of the last four distances, which moves to the front of the history.
            const unsigned back = s.code - 256u;
            const size_t at = 3 - back;
            distance = history_[at];
            std::copy(history_ + at + 1, history_ + 4, history_ + at);
            history_[3] = distance;
            length += back > 1 ? 3 : 2;
        }
        pendingDistance_ = distance + 1;
        pendingLength_ = length;
        drainCopy();
    }
    return Lz77Status::Ok;
}

}  // namespace norvane::engine::ace
