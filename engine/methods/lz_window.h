// The sliding window of the LZ decoders and the path of its bytes to the sink. The window outlives
// an entry (a solid archive's next entry refers back into it); each entry passes on exactly its own
// size, and anything a damaged stream produces beyond that stays in the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/io/data_sink.h"

namespace norvane::engine {

class LzWindow {
public:
    // size must be a power of two, larger than twice the longest match.
    explicit LzWindow(size_t size) : size_(size), mask_(size - 1) {}

    // Starts an entry of entrySize bytes bound for sink. Without solid the window is cleared, so
    // that a distance reaching before the entry's first byte reads zeros, not an older entry.
    void startEntry(uint64_t entrySize, bool solid, DataSink& sink);
    // What a distance reaching back before the entry's first byte finds, for formats whose
    // encoders start from a preset dictionary: n bytes (at most the window size), the last one
    // just before the entry's first byte; or the whole window filled with one byte. Call right
    // after startEntry.
    void presetHistory(const uint8_t* bytes, size_t n);
    void presetHistory(uint8_t fill);

    void put(uint8_t byte) {
        buf_[pos_] = byte;
        pos_ = (pos_ + 1) & mask_;
        ++produced_;
    }
    void copy(uint32_t distance, uint32_t length) {
        size_t from = (pos_ - distance) & mask_;
        produced_ += length;
        if (pos_ + length <= size_ && from + length <= size_ && distance != 0) {
            // Neither end wraps: whole runs, repeating the distance's pattern when they overlap.
            uint8_t* out = buf_.data() + pos_;
            const uint8_t* in = buf_.data() + from;
            if (distance >= length) {
                std::memmove(out, in, length);  // the source may lie just ahead, in the old bytes
            } else if (distance == 1) {
                std::memset(out, *in, length);
            } else {
                for (uint32_t i = 0; i < length; ++i) out[i] = in[i];
            }
            pos_ = (pos_ + length) & mask_;
            return;
        }
        while (length--) {
            buf_[pos_] = buf_[from];
            pos_ = (pos_ + 1) & mask_;
            from = (from + 1) & mask_;
        }
    }

    // Bytes still owed to the entry; 0 once it is complete.
    uint64_t remaining() const { return produced_ < entrySize_ ? entrySize_ - produced_ : 0; }

    // Hands the decoded bytes on before the window wraps over them; call once per decoding step.
    // False when the sink asked to stop.
    bool flushIfFull() { return pending() < size_ / 2 || flush(); }
    // Hands on everything decoded so far, never more than the entry's size.
    bool flush();

private:
    size_t pending() const { return (pos_ - written_) & mask_; }

    std::vector<uint8_t> buf_;
    size_t size_, mask_;
    size_t pos_ = 0;      // where the next byte goes
    size_t written_ = 0;  // first byte not yet handed on
    uint64_t entrySize_ = 0;
    uint64_t produced_ = 0;  // bytes decoded for the entry (a damaged stream may pass its size)
    uint64_t sent_ = 0;      // bytes handed to the sink
    DataSink* sink_ = nullptr;
};

}  // namespace norvane::engine
