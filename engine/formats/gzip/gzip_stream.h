// The decompressed bytes of a gzip file (RFC 1952), read as a stream: every member in turn, as
// gzip -d gives them, each member's CRC-32 and length checked at its end. Zeros may pad the file
// after the last member; other bytes there end the stream and are named by damageAfterEnd(), the
// data before them being whole. Used for the gzip entry's
// data and for a tar inside gzip, which is read through this stream without an intermediate file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/formats/reader.h"
#include "engine/io/byte_stream.h"
#include "engine/io/file_source.h"

struct z_stream_s;

namespace norvane::engine {

class GzipStream : public DecodedStream {
public:
    GzipStream(const FileSource& file, int64_t start);
    ~GzipStream() override;
    // Up to n decoded bytes; 0 at the end of the last member; -1 when decoding fails.
    int64_t read(uint8_t* buf, size_t n) override;
    int64_t filePosition() const override { return pos_; }
    int errorCode() const override { return errorCode_; }
    const std::string& errorText() const override { return errorText_; }
    const std::string& damageAfterEnd() const override { return damageAfterEnd_; }

private:
    enum class After { Nothing, AnotherMember, Garbage, Unreadable };

    bool fill();
    int64_t fail(int code, const char* text);
    After whatFollows(int64_t at) const;

    const FileSource& file_;
    int64_t pos_;
    std::unique_ptr<z_stream_s> z_;
    bool ready_ = false, inputEnded_ = false, finished_ = false;
    std::vector<uint8_t> in_ = std::vector<uint8_t>(64 * 1024);
    int errorCode_ = 0;
    std::string errorText_;
    std::string damageAfterEnd_;
};

// Up to `size` decompressed bytes from the start of the gzip file at `start`, in *head. False when
// the stream fails before (damage at its very start, which hides what the file holds); *failure
// then says how.
bool ReadGzipHead(const FileSource& file, int64_t start, size_t size, std::vector<uint8_t>* head, ReadError* failure);

// The gzip file starting at `start` holds a tar archive: its first kGzipTarProbe decompressed bytes
// carry a tar header with a valid checksum.
constexpr size_t kGzipTarProbe = 4096;
bool GzipHoldsTar(const FileSource& file, int64_t start);

}  // namespace norvane::engine
