// Pull streams of compressed bytes: a range of the archive file, and sinks that check what the
// decoders produce. Decryption layers wrap a ByteSource; decoders pull from one and push into a
// DataSink, so methods, ciphers and destinations combine freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/crc.h"
#include "engine/io/data_sink.h"
#include "engine/io/file_source.h"

namespace norvane::engine {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes; 0 at the end, -1 on a read error.
    virtual int64_t read(uint8_t* buf, size_t n) = 0;
};

// length bytes of the file starting at offset; a file that ends early is an error.
class RangeSource : public ByteSource {
public:
    RangeSource(const FileSource& file, int64_t offset, uint64_t length)
        : file_(file), pos_(offset), left_(length) {}
    int64_t read(uint8_t* buf, size_t n) override;
    uint64_t left() const { return left_; }

private:
    const FileSource& file_;
    int64_t pos_;
    uint64_t left_;
};

// The output of a decoder the engine runs itself (a compressed file read as what it holds), with
// how far into the file the decoder has read, for progress. After read() gave -1, the engine
// error number (errCrcCheck for a checksum that does not match) and a detail say why.
class DecodedStream : public ByteSource {
public:
    virtual int64_t filePosition() const = 0;
    virtual int errorCode() const = 0;  // 0 while nothing failed
    virtual const std::string& errorText() const = 0;
};

// Bytes already in memory, read front to back; they must outlive the source.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    int64_t read(uint8_t* out, size_t size) override {
        const size_t n = size < left_ ? size : left_;
        if (n) std::memcpy(out, data_, n);
        data_ += n;
        left_ -= n;
        return static_cast<int64_t>(n);
    }

private:
    const uint8_t* data_;
    size_t left_;
};

// Passes data on while counting it and computing its CRC-32.
class CheckingSink : public DataSink {
public:
    explicit CheckingSink(DataSink& next) : next_(next) {}
    bool write(const uint8_t* data, size_t size) override {
        crc_.update(data, size);
        count_ += size;
        return next_.write(data, size);
    }
    uint32_t crc() const { return crc_.value(); }
    uint64_t count() const { return count_; }

private:
    DataSink& next_;
    Crc32 crc_;
    uint64_t count_ = 0;
};

// Stops a decoder that produces more than the archive's header promised.
class LimitSink : public DataSink {
public:
    LimitSink(DataSink& next, uint64_t limit) : next_(next), left_(limit) {}
    bool write(const uint8_t* data, size_t size) override {
        if (size > left_) {
            overflow_ = true;
            return false;
        }
        left_ -= size;
        return next_.write(data, size);
    }
    bool overflow() const { return overflow_; }

private:
    DataSink& next_;
    uint64_t left_;
    bool overflow_ = false;
};

}  // namespace norvane::engine
