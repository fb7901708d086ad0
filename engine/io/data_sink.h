// Where decoders push what they produce: the one sink type that readers, decoders, checks and
// destinations share, so that methods, ciphers and targets combine freely.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::engine {

// Receives decoded data. write returns false to stop decoding (write failure or cancel).
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Forgets everything written so far, so that a reader can decode the entry again (a password
    // that passed the cipher's quick check but produced garbage). False when the sink cannot.
    virtual bool restart() { return false; }
};

}  // namespace norvane::engine
