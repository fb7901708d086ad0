// Reading a file that goes into an archive. Every writer (Vqz adding and the ZIP, tar and gzip
// writers) reads its sources through this one helper, so all of them agree on what a source that
// is missing, cannot be read, or changes while it is read means: the writer leaves it out and
// reports it, and an archive never holds a header that disagrees with its data.
//
// A change is seen when fewer or more bytes than the size found at opening can be read, or when
// the file's size or modification time differ once it has been read. Codec libraries that read a
// file by its path themselves are checked afterwards with unchangedAt().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "common/crc.h"

namespace norvane {

enum class SourceStatus {
    Ok,
    Missing,     // it no longer exists
    Unreadable,  // no permission, an input error, or not a regular file
    Changed,     // it grew, shrank or was written to while it was read
    Cancelled,   // the progress callback asked to stop
    SinkFailed,  // the consumer of the data refused it (its own output failed)
};

// A few words for messages: "cannot be read", "changed while being read", ...
const char* sourceStatusText(SourceStatus status);

class SourceFile {
public:
    // The next piece of data, which the sink may change in place (a cipher); false stops reading
    // (SinkFailed).
    using Sink = std::function<bool(uint8_t* data, size_t size)>;
    // Bytes just read; false stops reading (Cancelled).
    using Progress = std::function<bool(uint64_t bytes)>;

    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens a regular file; with followLinks false a symbolic link is refused (Changed: it was a
    // file when the sources were gathered).
    SourceStatus open(const std::string& path, bool followLinks = true);

    int fd() const { return fd_; }
    // Size and facts as found at open().
    uint64_t size() const { return static_cast<uint64_t>(opened_.st_size); }
    const struct stat& status() const { return opened_; }

    // Hands the whole file, from its start, to sink in pieces of at most pieceSize bytes, calling
    // progress after each piece. Ok only when exactly size() bytes came and the file is unchanged
    // afterwards. May be called again for a second pass; crc() is that of the last pass.
    SourceStatus readAll(size_t pieceSize, const Sink& sink, const Progress& progress = {});
    uint32_t crc() const { return crc_.value(); }

    // For a file read by someone else through its path: true when path still names the opened
    // file, with the size and modification time it had at open().
    bool unchangedAt(const std::string& path) const;

private:
    bool sameAsOpened(const struct stat& now) const;

    int fd_ = -1;
    struct stat opened_ {};
    Crc32 crc_;
};

}  // namespace norvane
