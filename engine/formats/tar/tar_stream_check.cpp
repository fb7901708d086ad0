// The tar walk over a stream: 512-byte headers whose checksum (the byte sum with the checksum
// field taken as blanks) must match the octal number stored in it, each followed by its data
// rounded up to whole 512-byte blocks. Sizes are octal or, in the GNU form, base-256.
#include "engine/formats/tar/tar_stream_check.h"

#include <algorithm>

namespace norvane::engine {
namespace {

constexpr size_t kBlock = 512;

// The octal number in a header field (leading blanks, trailing blanks or NULs); false otherwise.
bool octal(const uint8_t* field, size_t length, uint64_t* out) {
    size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    uint64_t value = 0;
    bool digits = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60) return false;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
        digits = true;
    }
    for (; i < length; ++i)
        if (field[i] != ' ' && field[i] != 0) return false;
    *out = value;
    return digits;
}

bool checksumMatches(const uint8_t* h) {
    uint64_t stored = 0;
    if (!octal(h + 148, 8, &stored)) return false;
    uint64_t sum = 0;
    for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
    return sum == stored;
}

// The entry's size: octal, or base-256 when the field's first byte has its high bit set.
bool entrySize(const uint8_t* h, uint64_t* size) {
    if (h[124] & 0x80) {
        uint64_t value = h[124] & 0x7F;
        for (size_t i = 125; i < 136; ++i) {
            if (value >> 55) return false;
            value = (value << 8) | h[i];
        }
        *size = value;
        return true;
    }
    return octal(h + 124, 12, size);
}

bool allZero(const uint8_t* h) {
    return std::all_of(h, h + kBlock, [](uint8_t b) { return b == 0; });
}

}  // namespace

bool TarStreamCheck::write(const uint8_t* data, size_t size) {
    take(data, size);
    return next_.write(data, size);
}

bool TarStreamCheck::restart() {
    if (!next_.restart()) return false;
    state_ = State::FirstHeader;
    headerFill_ = 0;
    dataLeft_ = 0;
    offset_ = 0;
    headerAt_ = 0;
    return true;
}

void TarStreamCheck::take(const uint8_t* data, size_t size) {
    while (size > 0) {
        switch (state_) {
            case State::Ended:
            case State::NotTar:
            case State::BadHeader:
                offset_ += size;
                return;
            case State::Data: {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(dataLeft_, size));
                dataLeft_ -= n;
                data += n;
                size -= n;
                offset_ += n;
                if (dataLeft_ == 0) state_ = State::Header;
                break;
            }
            case State::FirstHeader:
            case State::Header: {
                if (headerFill_ == 0) headerAt_ = offset_;
                const size_t n = std::min(kBlock - headerFill_, size);
                std::copy(data, data + n, header_ + headerFill_);
                headerFill_ += n;
                data += n;
                size -= n;
                offset_ += n;
                if (headerFill_ == kBlock) headerComplete();
                break;
            }
        }
    }
}

void TarStreamCheck::headerComplete() {
    headerFill_ = 0;
    const bool first = state_ == State::FirstHeader;
    if (allZero(header_)) {  // the end-of-archive blocks; what follows is padding
        state_ = first ? State::NotTar : State::Ended;
        return;
    }
    uint64_t size = 0;
    if (!checksumMatches(header_) || !entrySize(header_, &size)) {
        state_ = first ? State::NotTar : State::BadHeader;
        return;
    }
    dataLeft_ = (size + kBlock - 1) / kBlock * kBlock;
    state_ = dataLeft_ ? State::Data : State::Header;
}

TarStreamCheck::Verdict TarStreamCheck::verdict() const {
    switch (state_) {
        case State::NotTar: return Verdict::NotTar;
        case State::FirstHeader: return Verdict::NotTar;  // shorter than one header
        case State::BadHeader: return Verdict::BadHeader;
        case State::Data: return Verdict::Cut;
        case State::Header: return headerFill_ == 0 ? Verdict::Whole : Verdict::Cut;
        case State::Ended: return Verdict::Whole;
    }
    return Verdict::NotTar;
}

std::string TarStreamCheck::detail() const {
    switch (verdict()) {
        case Verdict::Cut: return "the tar inside ends inside the entry whose header is at offset " + std::to_string(headerAt_);
        case Verdict::BadHeader: return "the tar inside has a damaged header at offset " + std::to_string(headerAt_);
        default: return {};
    }
}

}  // namespace norvane::engine
