// A small BlakHole reader written for the tests from the format's layout table alone (header
// fields, raw deflate through zlib, the traditional ZIP cipher coded from its published
// description), so that what our writer and converter produce is judged by something other than
// the engine's own reader.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::test {

inline uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
inline uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

struct RawEntry {
    size_t offset = 0, size = 0;  // the whole entry: header, name, extra, data
    std::string header, name, data;
    uint16_t headerLength() const { return le16(header, 4); }
    uint8_t fixedLength() const { return uint8_t(header[6]); }
    uint8_t madeBy() const { return uint8_t(header[7]); }
    uint8_t needed() const { return uint8_t(header[8]); }
    uint8_t flags() const { return uint8_t(header[9]); }
    uint8_t method() const { return uint8_t(header[10]); }
    uint32_t dosTime() const { return le32(header, 11); }
    uint32_t packed() const { return le32(header, 15); }
    uint32_t unpacked() const { return le32(header, 19); }
    uint32_t crc() const { return le32(header, 23); }
    uint16_t attributes() const { return le16(header, 27); }
    uint32_t reserved() const { return le32(header, 29); }
    uint16_t extraLength() const { return le16(header, 35); }
};

// Walks the archive from start; *clean is false unless the last entry ends where the file does.
inline std::vector<RawEntry> WalkBh(const std::string& bytes, size_t start = 0, bool* clean = nullptr) {
    std::vector<RawEntry> out;
    size_t pos = start;
    while (pos + 37 <= bytes.size() && bytes.compare(pos, 4, "BH\x05\x07", 4) == 0) {
        RawEntry e;
        e.offset = pos;
        e.header = bytes.substr(pos, 37);
        const size_t nameAt = pos + 37, dataAt = nameAt + le16(e.header, 33) + le16(e.header, 35);
        if (dataAt + e.packed() > bytes.size()) break;
        e.name = bytes.substr(nameAt, le16(e.header, 33));
        e.data = bytes.substr(dataAt, e.packed());
        e.size = dataAt + e.packed() - pos;
        pos += e.size;
        out.push_back(e);
    }
    if (clean) *clean = pos == bytes.size();
    return out;
}

inline std::string Inflate(const std::string& raw) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<inflate failed>";
}

// The traditional PKWARE cipher as the ZIP application note describes it.
class PkDecryptor {
public:
    explicit PkDecryptor(const std::string& password) {
        for (char c : password) update(uint8_t(c));
    }
    std::string decrypt(const std::string& in) {
        std::string out = in;
        for (char& c : out) {
            c = char(uint8_t(c) ^ streamByte());
            update(uint8_t(c));
        }
        return out;
    }

private:
    static uint32_t crcStep(uint32_t k, uint8_t b) { return ~uint32_t(::crc32(~k, &b, 1)); }
    uint8_t streamByte() const {
        const uint32_t t = uint16_t(k_[2] | 2);
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    void update(uint8_t b) {
        k_[0] = crcStep(k_[0], b);
        k_[1] = (k_[1] + (k_[0] & 0xFF)) * 134775813u + 1;
        k_[2] = crcStep(k_[2], uint8_t(k_[1] >> 24));
    }
    uint32_t k_[3] = {0x12345678, 0x23456789, 0x34567890};
};

inline uint32_t Crc(const std::string& s) { return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size()))); }

// The entry's file bytes, decrypted with password when it is encrypted.
inline std::string Contents(const RawEntry& e, const std::string& password = {}) {
    std::string data = e.data;
    if (e.flags() & 1) {
        std::string plain = PkDecryptor(password).decrypt(data);
        if (plain.size() < 12 || uint8_t(plain[11]) != uint8_t(e.crc() >> 24)) return "<wrong password>";
        data = plain.substr(12);
    }
    return e.method() == 0 ? data : e.method() == 8 ? Inflate(data) : "<method " + std::to_string(e.method()) + ">";
}


}  // namespace norvane::test
