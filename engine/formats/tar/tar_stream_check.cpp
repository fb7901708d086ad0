// The tar walk over a stream: 512-byte headers whose checksum must match, each followed by its
// data rounded up to whole 512-byte blocks; the header fields are read as the tar updater reads
// them.
#include "engine/formats/tar/tar_stream_check.h"

#include "engine/formats/tar/tar_update.h"

#include <algorithm>

namespace norvane::engine {
namespace {

constexpr size_t kBlock = 512;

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
    const char* h = reinterpret_cast<const char*>(header_);
    if (tar::isZeroBlock(h)) {  // the end-of-archive blocks; what follows is padding
        state_ = first ? State::NotTar : State::Ended;
        return;
    }
    uint64_t size = 0;
    if (!tar::checksumMatches(h) || !tar::parseNumericField(h + 124, 12, &size)) {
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
