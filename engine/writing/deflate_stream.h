// Raw deflate (RFC 1951) through zlib for the ZIP and gzip writers: input goes in piece by piece
// and every piece of output is handed to a sink as soon as zlib produces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct z_stream_s z_stream;

namespace norvane::engine {

class DeflateStream {
public:
    // Receives output; false stops the stream (a write failed).
    using Sink = std::function<bool(uint8_t* data, size_t size)>;

    DeflateStream() = default;
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    // level 0 (stored blocks) to 9. False when zlib cannot start.
    bool start(int level, Sink sink);
    bool write(const uint8_t* data, size_t size);
    bool finish();

private:
    bool pump(int flush);

    z_stream* zs_ = nullptr;
    Sink sink_;
    std::vector<uint8_t> out_;
};

}  // namespace norvane::engine
