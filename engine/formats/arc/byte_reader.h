// A buffered byte-at-a-time view of a ByteSource for the ARC decoders, whose streams are read a
// byte or a few bytes at a time. Remembers whether the source failed, so that a read error is not
// mistaken for the end of the data.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/byte_stream.h"

namespace norvane::engine::arc {

class ByteReader {
public:
    explicit ByteReader(ByteSource& in) : in_(in), buf_(16 * 1024) {}

    // The next byte, or -1 at the end of the data (or after a read error).
    int get() {
        if (at_ == filled_ && !fill()) return -1;
        return buf_[at_++];
    }
    // Up to n bytes into out; the count read.
    size_t read(uint8_t* out, size_t n) {
        size_t done = 0;
        while (done < n) {
            if (at_ == filled_ && !fill()) break;
            const size_t take = std::min(n - done, filled_ - at_);
            for (size_t i = 0; i < take; ++i) out[done + i] = buf_[at_ + i];
            at_ += take;
            done += take;
        }
        return done;
    }
    bool failed() const { return failed_; }

private:
    bool fill() {
        if (ended_) return false;
        const int64_t got = in_.read(buf_.data(), buf_.size());
        if (got <= 0) {
            failed_ = got < 0;
            ended_ = true;
            return false;
        }
        at_ = 0;
        filled_ = static_cast<size_t>(got);
        return true;
    }

    ByteSource& in_;
    std::vector<uint8_t> buf_;
    size_t at_ = 0, filled_ = 0;
    bool ended_ = false, failed_ = false;
};

}  // namespace norvane::engine::arc
