// zlib's deflate with a negative window size: no zlib or gzip wrapper, the callers frame it.
#include "engine/writing/deflate_stream.h"

#include <zlib.h>

namespace norvane::engine {

DeflateStream::~DeflateStream() {
    if (zs_) {
        deflateEnd(zs_);
        delete zs_;
    }
}

bool DeflateStream::start(int level, Sink sink) {
    zs_ = new z_stream{};
    if (deflateInit2(zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete zs_;
        zs_ = nullptr;
        return false;
    }
    sink_ = std::move(sink);
    out_.resize(256 * 1024);
    return true;
}

bool DeflateStream::pump(int flush) {
    int status = Z_OK;
    do {
        zs_->next_out = out_.data();
        zs_->avail_out = static_cast<uInt>(out_.size());
        status = deflate(zs_, flush);
        if (status == Z_STREAM_ERROR) return false;
        const size_t produced = out_.size() - zs_->avail_out;
        if (produced > 0 && !sink_(out_.data(), produced)) return false;
    } while (zs_->avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
}

bool DeflateStream::write(const uint8_t* data, size_t size) {
    if (!zs_) return false;
    zs_->next_in = const_cast<uint8_t*>(data);
    zs_->avail_in = static_cast<uInt>(size);
    return pump(Z_NO_FLUSH);
}

bool DeflateStream::finish() { return zs_ && pump(Z_FINISH); }

}  // namespace norvane::engine
