// Table-driven CRC-16 (MAXIM-DOW and ARC share the table) and a thin wrapper over zlib's CRC-32.
#include "common/crc.h"

#include <array>
#include <zlib.h>

namespace norvane {
namespace {

// Slicing by eight: table k gives the effect of a byte followed by k zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 8> makeCrc16Tables() {
    // Table 0 holds the bitwise CRC of each byte value under the reflected polynomial 0xA001, one
    // shift per bit.
    std::array<std::array<uint16_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        t[0][i] = r;
    }
    // Each further table carries one more zero byte: table k-1's result is shifted by 8 and its
    // low byte is fed through table 0.
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr auto kCrc16 = makeCrc16Tables();

uint16_t updateCrc16(uint16_t reg, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size >= 8) {
        // The register is 16 bits wide, so only the first two bytes of the group are XORed with
        // it. The other six go straight to their tables, and the first byte uses table 7 because
        // seven bytes follow it.
        const uint32_t lo = static_cast<uint32_t>(p[0] | (p[1] << 8)) ^ reg;
        reg = static_cast<uint16_t>(kCrc16[7][lo & 0xFF] ^ kCrc16[6][lo >> 8] ^ kCrc16[5][p[2]] ^ kCrc16[4][p[3]] ^
                                    kCrc16[3][p[4]] ^ kCrc16[2][p[5]] ^ kCrc16[1][p[6]] ^ kCrc16[0][p[7]]);
        p += 8;
        size -= 8;
    }
    // Fewer than eight bytes are left, so they are processed one at a time.
    for (size_t i = 0; i < size; ++i) reg = static_cast<uint16_t>((reg >> 8) ^ kCrc16[0][(reg ^ p[i]) & 0xFF]);
    return reg;
}

}  // namespace

void Crc16::update(const void* data, size_t size) { reg_ = updateCrc16(reg_, data, size); }

void Crc16Arc::update(const void* data, size_t size) { reg_ = updateCrc16(reg_, data, size); }

uint16_t crc16Arc(const void* data, size_t size) {
    Crc16Arc c;
    c.update(data, size);
    return c.value();
}

uint16_t crc16(const void* data, size_t size) {
    Crc16 c;
    c.update(data, size);
    return c.value();
}

void Crc32::update(const void* data, size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib's crc32 takes a uInt length, so the data is fed in pieces of at most 1 GiB. A 3 GiB
        // buffer takes three calls.
        const uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        value_ = static_cast<uint32_t>(::crc32(value_, p, piece));
        p += piece;
        size -= piece;
    }
}

// The value starts at 0, which is the starting value zlib's crc32 takes for a new checksum.
uint32_t crc32(const void* data, size_t size) {
    Crc32 c;
    c.update(data, size);
    return c.value();
}

}  // namespace norvane
