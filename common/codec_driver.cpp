// One feed loop for every codec: sources are pulled in pieces, output is gathered in the call's
// own buffer and handed to the chunk callback at the reporting points of the codec interface.
#include "common/codec_driver.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::codec {
namespace {

constexpr size_t kReadPiece = 64 * 1024;

// Opens an existing regular file for reading; anything else (a folder, a pipe, a device) is not a
// source a codec can finish reading, so it is refused before it can block.
int openRegularFile(const char* path, uint64_t* size) {
    if (!path || !*path) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

// Reads as much as fits, retrying short reads; -1 on a read error, 0 at the end.
ssize_t readFully(int fd, uint8_t* buf, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The stored bytes of a decompression: one span in memory, or a file read piece by piece.
class StoredInput {
public:
    bool open(const DECOMPRESS_PARA_STRUCT* para) {
        if (para->sourceKind == 0) {
            if (para->packedSize < 0 || (para->packedSize > 0 && !para->data)) return false;
            memory_ = para->data;
            size_ = static_cast<uint64_t>(para->packedSize);
            return true;
        }
        fd_ = openRegularFile(para->sourceFile, &size_);
        if (fd_ < 0) return false;
        buffer_.reset(new (std::nothrow) uint8_t[kReadPiece]);
        return buffer_ != nullptr;
    }
    ~StoredInput() {
        if (fd_ >= 0) ::close(fd_);
    }

    uint64_t size() const { return size_; }

    // The next piece of input: 1 got one, 0 at the end, -1 on a read error.
    int next(const uint8_t*& data, size_t& length) {
        if (fd_ < 0) {
            if (memoryTaken_ || size_ == 0) return 0;
            memoryTaken_ = true;
            data = memory_;
            length = static_cast<size_t>(size_);
            return 1;
        }
        const ssize_t n = readFully(fd_, buffer_.get(), kReadPiece);
        if (n < 0) return -1;
        data = buffer_.get();
        length = static_cast<size_t>(n);
        return n > 0 ? 1 : 0;
    }

private:
    int fd_ = -1;
    const uint8_t* memory_ = nullptr;
    bool memoryTaken_ = false;
    uint64_t size_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

// The call's output buffer and the chunk callback behind it.
class ChunkOutput {
public:
    ChunkOutput(ChunkCallback cb, uint64_t total) : cb_(cb), total_(total) {}
    bool ready() const { return buffer_ != nullptr; }
    uint8_t* free() { return buffer_.get() + used_; }
    size_t freeSpace(size_t limit) const { return limit - used_; }
    void produced(size_t n) { used_ += n; }
    size_t used() const { return used_; }

    // Hands the buffered bytes over and empties the buffer; returns the caller's reply != 0.
    bool deliver(uint64_t done) {
        DLL_CALLBACK_STRUCT record{};
        // The interface carries sizes as the low 32 bits of the counts.
        record.total = static_cast<int32_t>(static_cast<uint32_t>(total_));
        record.done = static_cast<int32_t>(static_cast<uint32_t>(done));
        record.length = static_cast<int32_t>(used_);
        record.chunk = buffer_.get();
        used_ = 0;
        return cb_(0, &record) != 0;
    }

private:
    ChunkCallback cb_;
    uint64_t total_;
    std::unique_ptr<uint8_t[]> buffer_{new (std::nothrow) uint8_t[kOutputBufferSize]};
    size_t used_ = 0;
};

enum class Step { Continue, Done, Fail };

// One code() call into the space left under limit; a call that moves nothing although it could
// is a coder fault and ends the work rather than spinning.
Step codeOnce(StreamCoder& coder, ChunkOutput& out, size_t limit, const uint8_t*& in,
              size_t& inLen, bool finishing) {
    uint8_t* dst = out.free();
    size_t space = out.freeSpace(limit);
    const size_t inBefore = inLen, spaceBefore = space;
    const CoderStatus status = coder.code(in, inLen, dst, space, finishing);
    out.produced(spaceBefore - space);
    if (status == CoderStatus::Failed) return Step::Fail;
    if (status == CoderStatus::Done) return Step::Done;
    if (inLen == inBefore && space == spaceBefore && spaceBefore > 0 && (inLen > 0 || finishing))
        return Step::Fail;
    return Step::Continue;
}

}  // namespace

int32_t compressFile(const COMPRESS_PARA_STRUCT* para, ChunkCallback cb,
                     const CompressorFactory& makeCoder) {
    try {
        if (!para || !cb) return 0;
        uint64_t size = 0;
        const int fd = openRegularFile(para->sourcePath, &size);
        if (fd < 0) return 0;
        FileCloser closer(fd);
        if (para->option < 1 || para->option > 4) return 0;
        std::unique_ptr<StreamCoder> coder = makeCoder(para->option, size);
        ChunkOutput out(cb, size);
        std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kReadPiece]);
        if (!coder || !out.ready() || !piece) return 0;

        uint64_t done = 0;
        // Feeds in (possibly empty, when finishing) to the coder, passing full buffers on.
        auto feed = [&](const uint8_t* in, size_t inLen, bool finishing) -> Step {
            for (;;) {
                if (out.freeSpace(kOutputBufferSize) == 0 && !out.deliver(done)) return Step::Fail;
                const Step step = codeOnce(*coder, out, kOutputBufferSize, in, inLen, finishing);
                if (step != Step::Continue) return step;
                if (inLen == 0 && !finishing) return Step::Continue;
            }
        };

        for (;;) {
            const ssize_t n = readFully(fd, piece.get(), kReadPiece);
            if (n < 0) return 0;
            if (n == 0) break;
            for (size_t offset = 0; offset < static_cast<size_t>(n); offset += kCompressReportStep) {
                const size_t length = std::min(kCompressReportStep, static_cast<size_t>(n) - offset);
                if (feed(piece.get() + offset, length, false) != Step::Continue) return 0;
                done += length;
                if (length == kCompressReportStep && !out.deliver(done)) return 0;
            }
        }
        if (feed(nullptr, 0, true) != Step::Done) return 0;
        if (out.used() > 0) out.deliver(done);  // the work is complete: the reply changes nothing
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t decompressFile(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback cb,
                       const std::function<std::unique_ptr<StreamCoder>()>& makeCoder) {
    try {
        if (!para || !cb) return 0;
        StoredInput input;
        if (!input.open(para)) return 0;
        if (para->level < 1 || para->level > 4) return 0;
        std::unique_ptr<StreamCoder> coder = makeCoder();
        ChunkOutput out(cb, input.size());
        if (!coder || !out.ready()) return 0;

        uint64_t consumed = 0;
        const uint8_t* in = nullptr;
        size_t inLen = 0;
        bool finished = false;
        while (!finished) {
            bool finishing = false;
            if (inLen == 0) {
                const int got = input.next(in, inLen);
                if (got < 0) return 0;
                finishing = got == 0;
            }
            const size_t before = inLen;
            const Step step = codeOnce(*coder, out, kDecompressReportStep, in, inLen, finishing);
            consumed += before - inLen;
            if (step == Step::Fail) return 0;
            if (step == Step::Done) finished = true;
            if (step == Step::Continue && finishing && out.freeSpace(kDecompressReportStep) > 0)
                return 0;  // the input ended before the stream did
            if (out.freeSpace(kDecompressReportStep) == 0 && !out.deliver(consumed)) return 0;
        }
        if (!coder->allowsTrailingInput()) {
            if (inLen > 0) return 0;
            const int got = input.next(in, inLen);
            if (got != 0) return 0;
        }
        if (out.used() > 0) out.deliver(consumed);  // the work is complete: the reply changes nothing
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace norvane::codec
