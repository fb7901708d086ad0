// The LZW decoder: each code names a string (a prefix code and one last byte); the string of a
// code not yet in the table is the previous string plus its own first byte.
#include "engine/formats/zoo/zoo_lzw.h"

#include <algorithm>

namespace norvane::engine::zoo {
namespace {

constexpr unsigned kMinBits = 9, kMaxBits = 13;
constexpr uint32_t kClear = 256, kEnd = 257, kFirstFree = 258;
constexpr uint32_t kTableSize = 1u << kMaxBits;

// Codes least significant bit first, from a buffered byte source.
class LsbBits {
public:
    explicit LsbBits(ByteSource& in) : in_(in) {}
    // The next `count` bits; false when the data ends first (or a read fails).
    bool take(unsigned count, uint32_t* value) {
        while (bits_ < count) {
            if (at_ == have_) {
                const int64_t got = in_.read(buf_, sizeof buf_);
                if (got <= 0) {
                    readError_ = got < 0;
                    return false;
                }
                have_ = static_cast<size_t>(got);
                at_ = 0;
            }
            acc_ |= static_cast<uint64_t>(buf_[at_++]) << bits_;
            bits_ += 8;
        }
        *value = static_cast<uint32_t>(acc_ & ((1u << count) - 1));
        acc_ >>= count;
        bits_ -= count;
        return true;
    }
    bool readError() const { return readError_; }

private:
    ByteSource& in_;
    uint8_t buf_[4096];
    size_t have_ = 0, at_ = 0;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
    bool readError_ = false;
};

}  // namespace

LzwDecoder::LzwDecoder() : prefix_(kTableSize), suffix_(kTableSize) { stack_.reserve(kTableSize); }

DecodeStatus LzwDecoder::decode(ByteSource& source, uint64_t size, DataSink& out) {
    LsbBits in(source);
    std::vector<uint8_t> pending;
    pending.reserve(64 * 1024);
    uint64_t produced = 0;
    auto emit = [&](const uint8_t* p, size_t n) {
        n = static_cast<size_t>(std::min<uint64_t>(n, size - produced));
        pending.insert(pending.end(), p, p + n);
        produced += n;
        if (pending.size() < 60 * 1024) return true;
        const bool ok = out.write(pending.data(), pending.size());
        pending.clear();
        return ok;
    };
    unsigned bits = kMinBits;
    uint32_t nextCode = kFirstFree;
    uint32_t previous = kClear;  // kClear: no string yet
    uint8_t firstByte = 0;
    while (produced < size) {
        uint32_t code;
        if (!in.take(bits, &code)) return in.readError() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        if (code == kEnd) break;
        if (code == kClear) {
            bits = kMinBits;
            nextCode = kFirstFree;
            previous = kClear;
            continue;
        }
        if (previous == kClear) {
            if (code > 255) return DecodeStatus::Corrupt;
            firstByte = static_cast<uint8_t>(code);
            if (!emit(&firstByte, 1)) return DecodeStatus::Stopped;
            previous = code;
            continue;
        }
        if (code > nextCode) return DecodeStatus::Corrupt;
        stack_.clear();
        uint32_t walk = code;
        if (code == nextCode) {
            // Not in the table yet: the previous string and its first byte.
            stack_.push_back(firstByte);
            walk = previous;
        }
        while (walk > 255) {
            if (stack_.size() >= kTableSize) return DecodeStatus::Corrupt;
            stack_.push_back(suffix_[walk]);
            walk = prefix_[walk];
        }
        firstByte = static_cast<uint8_t>(walk);
        stack_.push_back(firstByte);
        std::reverse(stack_.begin(), stack_.end());
        if (!emit(stack_.data(), stack_.size())) return DecodeStatus::Stopped;
        if (nextCode < kTableSize) {
            prefix_[nextCode] = static_cast<uint16_t>(previous);
            suffix_[nextCode] = firstByte;
            ++nextCode;
            if (nextCode >= (1u << bits) && bits < kMaxBits) ++bits;
        }
        previous = code;
    }
    if (!pending.empty() && !out.write(pending.data(), pending.size())) return DecodeStatus::Stopped;
    return produced == size ? DecodeStatus::Ok : DecodeStatus::Corrupt;
}

}  // namespace norvane::engine::zoo
