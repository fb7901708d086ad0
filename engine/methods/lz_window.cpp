// Window bookkeeping shared by the LZ decoders: clearing at a non-solid entry, and handing the
// decoded bytes to the sink in at most two pieces (before and after the wrap).
#include "engine/methods/lz_window.h"

#include <algorithm>
#include <cstring>

namespace norvane::engine {

void LzWindow::startEntry(uint64_t entrySize, bool solid, DataSink& sink) {
    if (buf_.empty()) {
        buf_.assign(size_, 0);
    } else if (!solid) {
        std::memset(buf_.data(), 0, size_);
    }
    if (!solid) pos_ = 0;
    written_ = pos_;
    entrySize_ = entrySize;
    produced_ = 0;
    sent_ = 0;
    sink_ = &sink;
}

void LzWindow::presetHistory(const uint8_t* bytes, size_t n) {
    n = std::min(n, size_);
    for (size_t k = 0; k < n; ++k) buf_[(pos_ - n + k) & mask_] = bytes[k];
}

void LzWindow::presetHistory(uint8_t fill) { std::memset(buf_.data(), fill, size_); }

bool LzWindow::flush() {
    size_t count = pending();
    written_ = pos_;
    uint64_t owed = entrySize_ - sent_;  // sent_ never passes entrySize_
    size_t from = (pos_ - count) & mask_;
    count = static_cast<size_t>(std::min<uint64_t>(count, owed));
    sent_ += count;
    while (count > 0) {
        size_t piece = std::min(count, size_ - from);
        if (!sink_->write(buf_.data() + from, piece)) return false;
        from = (from + piece) & mask_;
        count -= piece;
    }
    return true;
}

}  // namespace norvane::engine
