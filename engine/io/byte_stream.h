// Pull streams of compressed bytes: a range of the archive file, and sinks that check what the
// decoders produce. Decryption layers wrap a ByteSource; decoders pull from one and push into a
// DataSink, so methods, ciphers and destinations combine freely.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Bytes after the stream's end that belong to nothing (the data before them is whole); empty
    // when there are none.
    virtual const std::string& damageAfterEnd() const = 0;
};

// Bytes held in memory (tests, fuzz targets, headers already read), read front to back; they
// must outlive the source.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    int64_t read(uint8_t* buf, size_t n) override;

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

// Passes data on while counting it and computing its CRC-16/ARC (LHA, ZOO).
class Crc16CheckingSink : public DataSink {
public:
    explicit Crc16CheckingSink(DataSink& next) : next_(next) {}
    bool write(const uint8_t* data, size_t size) override {
        crc_.update(data, size);
        count_ += size;
        return next_.write(data, size);
    }
    uint16_t crc() const { return crc_.value(); }
    uint64_t count() const { return count_; }

private:
    DataSink& next_;
    Crc16Arc crc_;
    uint64_t count_ = 0;
};

// Keeps everything written, in memory (tests, tools, small payloads).
class StringSink : public DataSink {
public:
    bool write(const uint8_t* data, size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    bool restart() override {
        bytes.clear();
        return true;
    }
    std::string bytes;
};

// Counts what is written and drops it (testing an entry, skipping one in a solid run).
class CountingSink : public DataSink {
public:
    bool write(const uint8_t*, size_t size) override {
        count += size;
        return true;
    }
    bool restart() override {
        count = 0;
        return true;
    }
    uint64_t count = 0;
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
