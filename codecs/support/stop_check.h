// Keeping the host in the loop during the long steps of a CompressFile call: a block sort, a
// model pass over a whole file held in memory, a library call that takes a whole buffer at once.
// Without it the host hears nothing until the file is coded, and a Cancel waits for that.
//
// Every call to the host of one CompressFile goes through one StopCheck, which keeps the rhythm
// of host_output.h: reports at every 4096 input bytes, `done` never going back, the last call
// with done == total. poll() lets the host answer at most every kPollInterval (and at once the
// first time, so a call that follows a stop ends at once); it then makes the 4096-byte reports
// the work has passed since the last one, or repeats the last when it has passed none.
// (Decoders poll through DecodedOutput in host_output.h.)
#pragma once

#include "codecs/support/poll_clock.h"
#include "norvane/codec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvane::codec {

class StopCheck {
public:
    StopCheck(ChunkCallback cb, uint64_t total) : cb_(cb), total_(total) {}

    uint64_t total() const { return total_; }
    bool stopped() const { return stopped_; }

    // Spreads the `done` of the following polls over stage `index` of `count` equal parts of the
    // total, for work that passes over the whole input more than once.
    void stage(unsigned index, unsigned count);

    // The work has got `done` input bytes (of the current stage) far; false once the host has
    // answered stop.
    bool poll(uint64_t done);

    // Always calls the host: `done` input bytes are consumed and data[0..n) is output.
    bool report(uint64_t done, const uint8_t* data, size_t n);

    // Hands over the whole coded output of the file at the end: the 4096-byte reports not made
    // yet, each with its share of the output, the last one with the rest. False when the host
    // stops before the last.
    bool deliver(const std::vector<uint8_t>& coded);

private:
    bool ask(uint64_t done, const uint8_t* data, size_t n);

    ChunkCallback cb_;
    uint64_t total_;
    uint64_t reported_ = 0;  // the highest done the host has been told
    bool stopped_ = false;
    unsigned stage_ = 0, stages_ = 1;
    PollClock clock_;
};

using AsideWork = std::function<void(const std::atomic<bool>& giveUp)>;

// Runs `work` on a thread of its own while this thread keeps calling keepGoing (which asks the
// host now and then: the host is only ever called from the thread of the codec call). True when
// the work has ended; false when keepGoing answered false first. The work is then left to end by
// itself: `giveUp` turns true so that it may end early, and it must use nothing but what it owns
// (captured by value or shared), since the caller returns at once.
bool runAside(const std::function<bool()>& keepGoing, AsideWork work);

// The same for a compressor, polling at `done`.
inline bool runAside(StopCheck& stop, uint64_t done, AsideWork work) {
    return runAside([&stop, done] { return stop.poll(done); }, std::move(work));
}

}  // namespace norvane::codec
