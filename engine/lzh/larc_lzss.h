// The LZSS methods LHA inherited from LArc: -lzs- (2 KiB window, a flag bit per item, matches of
// 2 to 17 bytes) and -lz5- (4 KiB window, a flag byte per eight items, matches of 3 to 18 bytes).
// Matches name an absolute place in a ring buffer that starts part-way through, preset with
// blanks (-lzs-) or with a fixed pattern of byte runs (-lz5-) that early matches may point into.
#pragma once

#include "engine/lzh/lzh_decoder.h"
#include "engine/methods/lz_window.h"

namespace norvane::engine::lzh {

class LarcDecoder : public Decoder {
public:
    // flagBytes false: -lzs-; true: -lz5-.
    explicit LarcDecoder(bool flagBytes);
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    DecodeStatus decodeLzs(ByteSource& in);
    DecodeStatus decodeLz5(ByteSource& in);

    bool flagBytes_;
    LzWindow window_;
};

}  // namespace norvane::engine::lzh
