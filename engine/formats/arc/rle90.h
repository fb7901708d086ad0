// ARC's "non-repeat packing": 0x90 followed by a count n repeats the byte before it n-1 more
// times; 0x90 followed by 0 is a literal 0x90. A sink, because the packed methods apply it after
// their own decoding (and the packed method alone before nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/data_sink.h"

namespace norvane::engine::arc {

class Rle90Sink : public DataSink {
public:
    explicit Rle90Sink(DataSink& next) : next_(next) { out_.reserve(kFlushAt + 256); }
    bool write(const uint8_t* data, size_t size) override;
    // Hands on what is buffered; false when the sink behind asked to stop.
    bool finish() { return flush(); }

private:
    static constexpr size_t kFlushAt = 32 * 1024;
    bool flush();

    DataSink& next_;
    std::vector<uint8_t> out_;
    uint8_t last_ = 0;
    bool marker_ = false;  // the byte before was 0x90
};

}  // namespace norvane::engine::arc
