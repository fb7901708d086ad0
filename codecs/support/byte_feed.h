// Coded bytes as the decoders pull them one at a time: from one span in memory, or in pieces
// from the stored input of a DeCompressFile call. The fast path is an inline pointer bump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane {
class StoredInput;
}

namespace norvane::codec {

class ByteFeed {
public:
    virtual ~ByteFeed() = default;
    // The next byte; past the end 0, and overrun() turns true.
    uint8_t next() {
        if (p_ < end_) return *p_++;
        return slowNext();
    }
    bool overrun() const { return overrun_; }
    // Bytes handed out so far.
    uint64_t consumed() const { return base_ + uint64_t(p_ - start_); }
    // True when every byte has been handed out (and nothing more was asked for).
    bool atEnd() {
        if (p_ < end_) return false;
        return !overrun_ && !refillPiece();
    }
    bool failed() const { return failed_; }

protected:
    // Points start_/p_/end_ at the next piece (advancing base_); false at the end.
    virtual bool refill() = 0;
    const uint8_t* start_ = nullptr;
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t base_ = 0;
    bool failed_ = false;

private:
    bool refillPiece() {
        base_ += uint64_t(end_ - start_);
        start_ = p_ = end_ = nullptr;
        return refill() && p_ < end_;
    }
    uint8_t slowNext() {
        if (!overrun_ && refillPiece()) return *p_++;
        overrun_ = true;
        return 0;
    }
    bool overrun_ = false;
};

class MemoryFeed : public ByteFeed {
public:
    MemoryFeed(const uint8_t* data, size_t size) { start_ = p_ = data, end_ = data + size; }

protected:
    bool refill() override { return false; }
};

// Pulls the stored bytes of a DeCompressFile call in 64 KiB pieces.
class StoredFeed : public ByteFeed {
public:
    explicit StoredFeed(StoredInput& input) : input_(input), piece_(64 * 1024) {}

protected:
    bool refill() override;

private:
    StoredInput& input_;
    std::vector<uint8_t> piece_;
};

}  // namespace norvane::codec
