// Undoing ARC's repeat packing, with the output gathered into blocks before it is handed on.
#include "engine/formats/arc/rle90.h"

namespace norvane::engine::arc {

namespace {
constexpr uint8_t kMarker = 0x90;
}

bool Rle90Sink::write(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (marker_) {
            marker_ = false;
            if (c == 0) {
                out_.push_back(kMarker);  // a literal marker; it does not become the byte to repeat
            } else {
                out_.insert(out_.end(), c - 1u, last_);
            }
        } else if (c == kMarker) {
            marker_ = true;
        } else {
            out_.push_back(c);
            last_ = c;
        }
        if (out_.size() >= kFlushAt && !flush()) return false;
    }
    return true;
}

bool Rle90Sink::flush() {
    if (out_.empty()) return true;
    const bool ok = next_.write(out_.data(), out_.size());
    out_.clear();
    return ok;
}

}  // namespace norvane::engine::arc
