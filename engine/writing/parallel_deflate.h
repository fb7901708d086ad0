// Raw deflate (RFC 1951) of a long stream on every core: the input is cut into 1 MiB pieces, each
// deflated on a worker thread with the 32 KiB before it as its dictionary and closed with a sync
// flush, so that the pieces, joined in order, are one deflate stream; an empty final block ends
// it. The output costs a few bytes per piece more than one zlib stream would, and is written while
// later pieces are still being compressed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace norvane::engine {

class ParallelDeflate {
public:
    // Receives the output in order, always from one thread at a time; false stops the stream.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    // level 0 (stored blocks) to 9.
    ParallelDeflate(int level, Sink sink);
    // Abandons a stream that was not finished: the workers stop, nothing more reaches the sink.
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // False once the sink has refused output.
    bool write(const uint8_t* data, size_t size);
    // Compresses what is left, waits for every piece and writes the final block.
    bool finish();

private:
    struct Piece;
    void submit(std::string data);
    void compressLoop();
    void writeLoop();
    void stop();

    const int level_;
    Sink sink_;
    std::string filling_;
    std::string window_;  // the last 32 KiB submitted
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> waiting_;          // to compress
    std::map<size_t, std::shared_ptr<Piece>> unwritten_;  // by index
    size_t submitted_ = 0;
    size_t written_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    std::vector<std::thread> workers_;
    std::thread writer_;
};

}  // namespace norvane::engine
