// The dynamic LZW decoder. Table chains are bounded by the table size, so a damaged stream whose
// prefixes loop (possible after a clear, when old entries stay in place) ends as damage.
#include "engine/formats/arc/crunch.h"

#include "engine/formats/arc/byte_reader.h"

#include <vector>

namespace norvane::engine::arc {
namespace {

constexpr int kInitBits = 9;
constexpr int kClear = 256;
constexpr int kFirst = 257;

// Reads codes the way the encoder wrote them: a group of codes fills exactly width bytes.
class CodeReader {
public:
    CodeReader(ByteReader& in, int maxBits) : in_(in), maxBits_(maxBits), maxMax_(1 << maxBits) {}

    // The next code, or -1 at the end of the data. freeEntry decides when the width grows.
    int next(int freeEntry) {
        if (clear_ || bitPos_ >= bitEnd_ || freeEntry > maxCode_) {
            if (freeEntry > maxCode_) {
                ++bits_;
                maxCode_ = bits_ == maxBits_ ? maxMax_ : (1 << bits_) - 1;
            }
            if (clear_) {
                bits_ = kInitBits;
                maxCode_ = (1 << bits_) - 1;
                clear_ = false;
            }
            const size_t got = in_.read(group_, static_cast<size_t>(bits_));
            if (got == 0) return -1;
            bitPos_ = 0;
            // Only whole codes count: a short last group holds fewer of them.
            bitEnd_ = static_cast<int>(got) * 8 - (bits_ - 1);
            if (bitEnd_ <= 0) return -1;
        }
        int code = 0;
        for (int i = 0; i < bits_; ++i) {
            const int at = bitPos_ + i;
            code |= ((group_[at >> 3] >> (at & 7)) & 1) << i;
        }
        bitPos_ += bits_;
        return code;
    }
    void clear() { clear_ = true; }

private:
    ByteReader& in_;
    const int maxBits_, maxMax_;
    int bits_ = kInitBits;
    int maxCode_ = (1 << kInitBits) - 1;
    uint8_t group_[16] = {};
    int bitPos_ = 0, bitEnd_ = 0;
    bool clear_ = false;
};

}  // namespace

DecodeStatus Uncrunch(ByteSource& in, DataSink& out, LzwParams params) {
    ByteReader r(in);
    if (params.widthByteFirst) {
        const int width = r.get();
        if (width < 0) return r.failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        if (width != params.maxBits) return DecodeStatus::Corrupt;
    }
    const int tableSize = 1 << params.maxBits;
    std::vector<uint16_t> prefix(static_cast<size_t>(tableSize), 0);
    std::vector<uint8_t> suffix(static_cast<size_t>(tableSize), 0);
    for (int i = 0; i < 256; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::vector<uint8_t> stack(static_cast<size_t>(tableSize) + 1);
    std::vector<uint8_t> buf;
    buf.reserve(64 * 1024);
    CodeReader codes(r, params.maxBits);

    int freeEntry = kFirst;
    int oldCode = codes.next(freeEntry);
    if (oldCode < 0) return r.failed() ? DecodeStatus::ReadError : DecodeStatus::Ok;
    if (oldCode > 255) return DecodeStatus::Corrupt;
    uint8_t finChar = static_cast<uint8_t>(oldCode);
    buf.push_back(finChar);

    for (;;) {
        int code = codes.next(freeEntry);
        if (code < 0) break;
        if (code == kClear) {
            codes.clear();
            freeEntry = kFirst - 1;
            code = codes.next(freeEntry);
            if (code < 0) break;
        }
        const int inCode = code;
        size_t depth = 0;
        if (code >= freeEntry) {
            if (code > freeEntry) return DecodeStatus::Corrupt;
            stack[depth++] = finChar;  // the code being defined right now: old string + its first byte
            code = oldCode;
        }
        while (code >= 256) {
            if (depth >= stack.size() - 1) return DecodeStatus::Corrupt;
            stack[depth++] = suffix[static_cast<size_t>(code)];
            code = prefix[static_cast<size_t>(code)];
        }
        finChar = suffix[static_cast<size_t>(code)];
        stack[depth++] = finChar;
        while (depth) buf.push_back(stack[--depth]);
        if (freeEntry < tableSize) {
            prefix[static_cast<size_t>(freeEntry)] = static_cast<uint16_t>(oldCode);
            suffix[static_cast<size_t>(freeEntry)] = finChar;
            ++freeEntry;
        }
        oldCode = inCode;
        if (buf.size() >= 60 * 1024) {
            if (!out.write(buf.data(), buf.size())) return DecodeStatus::Stopped;
            buf.clear();
        }
    }
    if (r.failed()) return DecodeStatus::ReadError;
    return buf.empty() || out.write(buf.data(), buf.size()) ? DecodeStatus::Ok : DecodeStatus::Stopped;
}

}  // namespace norvane::engine::arc
