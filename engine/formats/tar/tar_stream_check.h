// Follows a tar archive as its bytes stream past (the data of a gzip member, say) and tells
// whether it is whole: every header's checksum right, every entry's data complete. Testing a
// .tar.gz checks the gzip layer's CRC-32; this checks the tar inside, which that CRC cannot (a
// tar cut short and then compressed has a perfect gzip layer).
#pragma once

#include "engine/io/data_sink.h"

#include <cstdint>
#include <string>

namespace norvane::engine {

class TarStreamCheck : public DataSink {
public:
    enum class Verdict {
        NotTar,     // the stream does not begin with a tar header: nothing to say
        Whole,      // every entry complete (with or without the end-of-archive blocks)
        Cut,        // the stream ends inside a header or an entry's data
        BadHeader,  // a header's checksum is wrong
    };

    // Passes every byte on to next.
    explicit TarStreamCheck(DataSink& next) : next_(next) {}

    bool write(const uint8_t* data, size_t size) override;
    bool restart() override;

    // The verdict once the stream has ended; detail says where it went wrong.
    Verdict verdict() const;
    std::string detail() const;

private:
    void take(const uint8_t* data, size_t size);
    void headerComplete();

    DataSink& next_;
    enum class State { FirstHeader, Header, Data, Ended, NotTar, BadHeader } state_ = State::FirstHeader;
    uint8_t header_[512] = {};
    size_t headerFill_ = 0;
    uint64_t dataLeft_ = 0;   // bytes of data and padding still to come for the current entry
    uint64_t offset_ = 0;     // bytes of the stream seen
    uint64_t headerAt_ = 0;   // where the header being read began
};

}  // namespace norvane::engine
