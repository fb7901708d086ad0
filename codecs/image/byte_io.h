// Little helpers for laying out and reading back the image codec's stored stream: fields are
// appended to a growing buffer, and read with bounds checks that fail instead of overrunning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvane::image {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>* out) : out_(out) {}
    void u8(uint8_t v) { out_->push_back(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_->push_back(uint8_t(v >> (8 * i)));
    }
    void bytes(const uint8_t* p, size_t n) { out_->insert(out_->end(), p, p + n); }
    // A u32 length followed by the bytes.
    void block(const std::vector<uint8_t>& b) {
        u32(uint32_t(b.size()));
        bytes(b.data(), b.size());
    }

private:
    std::vector<uint8_t>* out_;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool u8(uint8_t* v) {
        if (end_ - p_ < 1) return false;
        *v = *p_++;
        return true;
    }
    bool u32(uint32_t* v) {
        if (end_ - p_ < 4) return false;
        *v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        return true;
    }
    // A u32 length and that many bytes, returned as a view into the input.
    bool block(const uint8_t** data, size_t* size) {
        uint32_t n = 0;
        if (!u32(&n) || size_t(end_ - p_) < n) return false;
        *data = p_;
        *size = n;
        p_ += n;
        return true;
    }
    bool block(std::vector<uint8_t>* out) {
        const uint8_t* d = nullptr;
        size_t n = 0;
        if (!block(&d, &n)) return false;
        out->assign(d, d + n);
        return true;
    }
    size_t remaining() const { return size_t(end_ - p_); }
    const uint8_t* position() const { return p_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace norvane::image
