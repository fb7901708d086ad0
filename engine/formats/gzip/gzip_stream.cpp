// zlib's gzip decoding pulled one buffer at a time, going from member to member.
#include "engine/formats/gzip/gzip_stream.h"

#include "engine/detect/buffer_tests.h"
#include "engine/model/error_codes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace norvane::engine {

// Decodes a gzip file member after member, pulling 64 KiB of the file at a time into zlib. read()
// drives the loop: fill() refills zlib's input only once it is used up, and at each member's end
// whatFollows() looks at the file from that point to decide whether to reset zlib and go on, stop
// cleanly, or stop and record damage. pos_ marks the file offset just past the bytes handed to
// zlib, so pos_ minus avail_in is where zlib stands. The first error is kept and makes every later
// read return -1.
GzipStream::GzipStream(const FileSource& file, int64_t start)
    : file_(file), pos_(start), z_(std::make_unique<z_stream>()) {
    *z_ = {};
    // 16 + MAX_WBITS makes zlib expect the gzip wrapper and check each member's CRC-32 and length;
    // if init fails, ready_ stays false, read() reports out of memory and the destructor skips
    // inflateEnd.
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

bool GzipStream::fill() {
    if (z_->avail_in > 0 || inputEnded_) return true;
    const int64_t got = file_.readAt(pos_, in_.data(), in_.size());
    if (got < 0) return false;
    pos_ += got;
    // A read of zero bytes marks the end, so later calls return at once without reading again.
    inputEnded_ = got == 0;
    z_->next_in = in_.data();
    z_->avail_in = static_cast<uInt>(got);
    return true;
}

// After a member: the end of the file, another member, or zeros that pad the file to a block size
// (as tape and some tools leave them), all fine; anything else is damage that would otherwise hide
// the members behind it.
GzipStream::After GzipStream::whatFollows(int64_t at) const {
    uint8_t buf[4096];
    bool first = true;
    for (;;) {
        const int64_t got = file_.readAt(at, buf, sizeof buf);
        if (got < 0) return After::Unreadable;
        if (got == 0) return After::Nothing;
        // Only the first chunk may start a new member; every later chunk must be zeros throughout.
        if (first && got >= 2 && buf[0] == 0x1F && buf[1] == 0x8B) return After::AnotherMember;
        first = false;
        // One nonzero byte anywhere, even after megabytes of zeros, counts as garbage.
        for (int64_t i = 0; i < got; ++i)
            if (buf[i] != 0) return After::Garbage;
        at += got;
    }
}

int64_t GzipStream::read(uint8_t* buf, size_t n) {
    if (errorCode_) return -1;
    if (!ready_) return fail(errOutOfMemory, "zlib");
    if (finished_ || n == 0) return 0;
    // Capped at 2^30 so the count fits zlib's 32-bit avail_out.
    n = std::min<size_t>(n, 1u << 30);
    z_->next_out = buf;
    z_->avail_out = static_cast<uInt>(n);
    // The loop runs only until some output exists, so one call may return fewer than n bytes.
    while (z_->avail_out == n && !finished_) {
        if (!fill()) return fail(errReadingFile, nullptr);
        const int rc = inflate(z_.get(), Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // The member ends here, wherever that falls in the buffer: what follows it in the
            // file decides whether another member starts.
            const int64_t memberEnd = pos_ - z_->avail_in;
            switch (whatFollows(memberEnd)) {
                case After::AnotherMember:
                    inflateReset(z_.get());
                    pos_ = memberEnd;
                    // Dropping the buffered input makes the next fill() reread from the member
                    // end, so the next header starts at the front of the buffer.
                    z_->avail_in = 0;
                    inputEnded_ = false;
                    break;
                case After::Nothing: pos_ = file_.size(); finished_ = true; break;
                case After::Garbage:
                    damageAfterEnd_ = "bytes after the last member at offset " + std::to_string(memberEnd);
                    finished_ = true;
                    break;
                case After::Unreadable: return fail(errReadingFile, nullptr);
            }
            continue;
        }
        // zlib tells a trailer mismatch from other data errors only by its message text.
        if (rc == Z_DATA_ERROR && z_->msg &&
            (std::strcmp(z_->msg, "incorrect data check") == 0 || std::strcmp(z_->msg, "incorrect length check") == 0))
            return fail(errCrcCheck, z_->msg);
        // Z_BUF_ERROR with no input left after the end of the file means the member was cut short;
        // otherwise it only means more input is needed.
        if (rc == Z_BUF_ERROR && inputEnded_ && z_->avail_in == 0) return fail(errUnexpectedEof, "gzip data");
        if (rc == Z_MEM_ERROR) return fail(errOutOfMemory, "zlib");
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(errDecompression, z_->msg);
    }
    return static_cast<int64_t>(n - z_->avail_out);
}

bool ReadGzipHead(const FileSource& file, int64_t start, size_t size, std::vector<uint8_t>* head, ReadError* failure) {
    GzipStream stream(file, start);
    head->resize(size);
    size_t got = 0;
    while (got < size) {
        const int64_t n = stream.read(head->data() + got, size - got);
        if (n < 0) {
            // Bytes decoded before the failure stay in *head.
            head->resize(got);
            *failure = {stream.errorCode(), stream.errorText()};
            return false;
        }
        // A stream that ends early gives fewer bytes than asked, and that still counts as success.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    head->resize(got);
    return true;
}

bool GzipHoldsTar(const FileSource& file, int64_t start) {
    uint8_t magic[2];
    if (!file.readExact(start, magic, 2) || magic[0] != 0x1F || magic[1] != 0x8B) return false;
    std::vector<uint8_t> head;
    ReadError ignored;
    // The result is ignored: whatever was decoded before any damage is still tested for a tar
    // header.
    ReadGzipHead(file, start, kGzipTarProbe, &head, &ignored);
    return detect::LooksLikeTar(head.data(), head.size(), static_cast<int64_t>(head.size()));
}

}  // namespace norvane::engine
