// Gathers whole words before reversing them, whatever the sizes of the reads below.
#include "engine/formats/ace/word_swap_source.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine::ace {

bool WordSwapSource::fill() {
    // Keep the bytes of an unfinished word, then read behind them.
    const size_t keep = raw_ - ready_;
    // raw_ counts the bytes held and ready_ the ones already swapped; the tail between them is an
    // unfinished word.
    std::memmove(buf_.data(), buf_.data() + ready_, keep);
    raw_ = keep;
    at_ = ready_ = 0;
    while (!ended_ && raw_ < kSize) {
        const int64_t got = in_.read(buf_.data() + raw_, kSize - raw_);
        if (got <= 0) {
            failed_ = got < 0;
            ended_ = true;
            break;
        }
        raw_ += static_cast<size_t>(got);
    }
    // At the end of input, a partial word is padded with zeros to a whole one: 6 bytes become 8.
    if (ended_ && raw_ % 4) {
        const size_t padded = (raw_ + 3) / 4 * 4;
        std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(raw_), buf_.begin() + static_cast<std::ptrdiff_t>(padded), 0);
        raw_ = padded;
    }
    // Only whole words are swapped. Any tail waits for the next fill.
    ready_ = raw_ / 4 * 4;
    for (size_t i = 0; i < ready_; i += 4) {
        std::swap(buf_[i], buf_[i + 3]);
        std::swap(buf_[i + 1], buf_[i + 2]);
    }
    // The result is false when not even one whole word is available.
    return ready_ > 0;
}

int64_t WordSwapSource::read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (at_ == ready_ && !fill()) break;
        const size_t take = std::min(n - done, ready_ - at_);
        std::memcpy(out + done, buf_.data() + at_, take);
        at_ += take;
        done += take;
    }
    // -1 is returned only when nothing was delivered and the source below failed.
    if (done == 0 && failed_) return -1;
    return static_cast<int64_t>(done);
}

}  // namespace norvane::engine::ace
