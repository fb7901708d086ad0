// Checksums of the archive formats: CRC-16/MAXIM-DOW over Vqz block headers, CRC-16/ARC over the
// data of LHA and ZOO entries, and the CRC-32 of ZIP over stored data. All run incrementally,
// because a header check continues over the name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane {

// CRC-16 with the reflected polynomial 0xA001, initial value 0, final value XOR 0xFFFF.
class Crc16 {
public:
    void update(const void* data, size_t size);
    uint16_t value() const { return static_cast<uint16_t>(reg_ ^ 0xFFFF); }

private:
    uint16_t reg_ = 0;
};

uint16_t crc16(const void* data, size_t size);

// CRC-16/ARC: the same polynomial with no final XOR (LHA, ZOO, ARC).
class Crc16Arc {
public:
    void update(const void* data, size_t size);
    uint16_t value() const { return reg_; }

private:
    uint16_t reg_ = 0;
};

uint16_t crc16Arc(const void* data, size_t size);

// The CRC-32 of ZIP and IEEE 802.3 (zlib's implementation underneath).
class Crc32 {
public:
    void update(const void* data, size_t size);
    uint32_t value() const { return value_; }

private:
    uint32_t value_ = 0;
};

uint32_t crc32(const void* data, size_t size);

}  // namespace norvane
