// zlib's gzip decoding pulled one buffer at a time, going from member to member.
#include "engine/formats/gzip/gzip_stream.h"

#include "engine/detect/buffer_tests.h"
#include "engine/model/error_codes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace norvane::engine {

GzipStream::GzipStream(const FileSource& file, int64_t start)
    : file_(file), pos_(start), z_(std::make_unique<z_stream>()) {
    *z_ = {};
    ready_ = inflateInit2(z_.get(), 16 + MAX_WBITS) == Z_OK;
}

GzipStream::~GzipStream() {
    if (ready_) inflateEnd(z_.get());
}

int64_t GzipStream::fail(int code, const char* text) {
    errorCode_ = code;
    errorText_ = text ? text : "";
    return -1;
}

// Keeps at least two bytes of input when the file has them, so that the magic number of a member
// that follows is seen whole.
bool GzipStream::fill() {
    if (z_->avail_in >= 2 || inputEnded_) return true;
    const size_t left = z_->avail_in;
    if (left) std::memmove(in_.data(), z_->next_in, left);
    const int64_t got = file_.readAt(pos_, in_.data() + left, in_.size() - left);
    if (got < 0) return false;
    pos_ += got;
    inputEnded_ = got == 0;
    z_->next_in = in_.data();
    z_->avail_in = static_cast<uInt>(left + static_cast<size_t>(got));
    return true;
}

int64_t GzipStream::read(uint8_t* buf, size_t n) {
    if (errorCode_) return -1;
    if (!ready_) return fail(errOutOfMemory, "zlib");
    if (finished_ || n == 0) return 0;
    n = std::min<size_t>(n, 1u << 30);
    z_->next_out = buf;
    z_->avail_out = static_cast<uInt>(n);
    while (z_->avail_out == n && !finished_) {
        if (!fill()) return fail(errReadingFile, nullptr);
        const int rc = inflate(z_.get(), Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            if (!fill()) return fail(errReadingFile, nullptr);
            if (z_->avail_in >= 2 && z_->next_in[0] == 0x1F && z_->next_in[1] == 0x8B) inflateReset(z_.get());
            else finished_ = true;
            continue;
        }
        if (rc == Z_DATA_ERROR && z_->msg &&
            (std::strcmp(z_->msg, "incorrect data check") == 0 || std::strcmp(z_->msg, "incorrect length check") == 0))
            return fail(errCrcCheck, z_->msg);
        if (rc == Z_BUF_ERROR && inputEnded_ && z_->avail_in == 0) return fail(errUnexpectedEof, "gzip data");
        if (rc == Z_MEM_ERROR) return fail(errOutOfMemory, "zlib");
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(errDecompression, z_->msg);
    }
    return static_cast<int64_t>(n - z_->avail_out);
}

bool GzipHoldsTar(const FileSource& file, int64_t start) {
    uint8_t magic[2];
    if (!file.readExact(start, magic, 2) || magic[0] != 0x1F || magic[1] != 0x8B) return false;
    GzipStream stream(file, start);
    std::vector<uint8_t> head(4096);
    size_t got = 0;
    while (got < head.size()) {
        const int64_t n = stream.read(head.data() + got, head.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return detect::LooksLikeTar(head.data(), got, static_cast<int64_t>(got));
}

}  // namespace norvane::engine
