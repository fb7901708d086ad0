// The piecewise feed over a DeCompressFile call's stored bytes.
#include "codecs/support/byte_feed.h"

#include "common/codec_io.h"

namespace norvane::codec {

bool StoredFeed::refill() {
    const size_t n = input_.read(piece_.data(), piece_.size());
    if (input_.failed()) failed_ = true;
    start_ = p_ = piece_.data();
    end_ = start_ + n;
    return n > 0;
}

}  // namespace norvane::codec
