// The temporary archive being written: buffered appends, patching of headers already written
// (sizes and checksums are known only after an entry's data), and raw copies of byte ranges from
// the old archive, which go through copy_file_range so kept entries never pass through user space.
// An append-only output (a pipe into a compressor) takes plain appends and copies only: patches
// and truncation are refused once the bytes concerned have left the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/writing/write_failure.h"

namespace norvane::engine {

class OutputFile {
public:
    enum class Mode { Seekable, AppendOnly };
    // fd is borrowed; name is used in failure reports.
    OutputFile(int fd, std::string name, Mode mode = Mode::Seekable);
    ~OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Logical position: bytes written so far, including those still buffered.
    uint64_t position() const { return position_; }

    bool write(const void* data, size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Overwrites bytes at an earlier position (a header written before its data).
    bool patch(uint64_t offset, const void* data, size_t size);
    // Appends size bytes of inFd from inOffset.
    bool copyFrom(int inFd, uint64_t inOffset, uint64_t size);
    // Drops everything from offset on (an entry that is written again in another form).
    bool truncate(uint64_t offset);
    bool flush();

    bool failed() const { return failure_.failed(); }
    const WriteFailure& failure() const { return failure_; }
    int fd() const { return fd_; }

private:
    bool fail(int err);

    int fd_;
    bool appendOnly_;
    std::string name_;
    std::string buffer_;
    uint64_t position_ = 0;
    uint64_t flushed_ = 0;  // file offset where buffer_ starts
    WriteFailure failure_;
};

}  // namespace norvane::engine
