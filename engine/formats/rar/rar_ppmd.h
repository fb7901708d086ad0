// The PPMd variant H model with RAR's range coder, as RAR 2.9-4.x streams use it for blocks of
// text-like data. The model's memory comes from the stream's block header (1 to 256 MiB), is
// allocated once per size and never read or written outside, whatever the stream says.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/methods/bit_input.h"

namespace norvane::engine::rar {

class PpmModel {
public:
    PpmModel();
    ~PpmModel();
    PpmModel(const PpmModel&) = delete;
    PpmModel& operator=(const PpmModel&) = delete;

    // Reads a PPM block header at the (byte-aligned) input: order, memory size and escape
    // character, then starts the range coder. False when the header is invalid or the model
    // cannot be set up (*escChar is updated when the header names one).
    bool startBlock(BitInput& in, int* escChar);
    // The next byte, or -1 when the stream is damaged.
    int decodeChar(BitInput& in);
    // A new stream that does not continue this one: its first block must set the model up
    // afresh. The memory is kept for it.
    void forget();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::engine::rar
