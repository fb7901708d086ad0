// Handing coded or decoded bytes to the host's chunk callback the way the codec interface asks:
// compression reports after every 4096 input bytes (whatever output there is by then), and
// decompression in pieces of exactly 256 KiB with the last one shorter, and in between, during
// long decoding steps, calls without output that only report progress. The last call of a call
// that has finished its work has nothing left to stop, so its reply is not used. Compression
// talks to the host through stop_check.h.
#pragma once

#include "codecs/support/poll_clock.h"
#include "norvane/codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::codec {

inline constexpr size_t kReportStep = 4096;
inline constexpr size_t kDecodedPiece = 256 * 1024;

// One call of the host's callback; true when it answered go on.
inline bool callHost(ChunkCallback cb, uint64_t total, uint64_t done, const uint8_t* data, size_t n) {
    DLL_CALLBACK_STRUCT record{};
    record.total = int32_t(uint32_t(total));  // the interface carries the low 32 bits
    record.done = int32_t(uint32_t(done));
    record.length = int32_t(n);
    record.chunk = n ? data : nullptr;
    return cb(0, &record) != 0;
}

// Now and then, during a long decoding step, a call without output that only reports progress,
// so that the host may stop the step.
class HostPoll {
public:
    HostPoll(ChunkCallback cb, uint64_t total) : cb_(cb), total_(total) {}
    bool operator()(uint64_t inputDone) {
        if (!clock_.due()) return true;
        clock_.heard();
        return callHost(cb_, total_, inputDone, nullptr, 0);
    }
    // The host has just been called with output.
    void heard() { clock_.heard(); }

private:
    ChunkCallback cb_;
    uint64_t total_;
    PollClock clock_;
};

// Collects decoded bytes and passes them on in pieces of exactly kDecodedPiece bytes.
class DecodedOutput {
public:
    DecodedOutput(ChunkCallback cb, uint64_t inputTotal) : cb_(cb), total_(inputTotal), poll_(cb, inputTotal) {
        buffer_.reserve(kDecodedPiece);
    }
    bool write(const uint8_t* data, size_t n, uint64_t inputDone) {
        while (n > 0) {
            const size_t take = std::min(n, kDecodedPiece - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + take);
            data += take;
            n -= take;
            if (buffer_.size() == kDecodedPiece) {
                const bool go = callHost(cb_, total_, inputDone, buffer_.data(), buffer_.size());
                poll_.heard();
                buffer_.clear();
                if (!go) return false;
            }
        }
        return true;
    }
    // During a long step (see HostPoll).
    bool poll(uint64_t inputDone) { return poll_(inputDone); }
    // The rest, once decoding has ended well.
    void finish() {
        if (!buffer_.empty()) callHost(cb_, total_, total_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    ChunkCallback cb_;
    uint64_t total_;
    std::vector<uint8_t> buffer_;
    HostPoll poll_;
};

}  // namespace norvane::codec
