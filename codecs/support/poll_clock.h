// When a codec busy with a long step should ask the host again whether to go on: at once the
// first time, then once kPollInterval has passed since the host last heard from the call.
#pragma once

#include <chrono>

namespace norvane::codec {

inline constexpr std::chrono::milliseconds kPollInterval{20};

class PollClock {
public:
    bool due() const { return !heard_ || std::chrono::steady_clock::now() - last_ >= kPollInterval; }
    // The host has just been called.
    void heard() {
        heard_ = true;
        last_ = std::chrono::steady_clock::now();
    }

private:
    bool heard_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace norvane::codec
