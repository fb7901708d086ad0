// Table-driven CRC-16/MAXIM-DOW and a thin wrapper over zlib's CRC-32.
#include "common/crc.h"

#include <array>
#include <zlib.h>

namespace norvane {
namespace {

constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
        table[i] = r;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();

}  // namespace

void Crc16::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) reg_ = static_cast<uint16_t>((reg_ >> 8) ^ kCrc16Table[(reg_ ^ p[i]) & 0xFF]);
}

uint16_t crc16(const void* data, size_t size) {
    Crc16 c;
    c.update(data, size);
    return c.value();
}

void Crc32::update(const void* data, size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        value_ = static_cast<uint32_t>(::crc32(value_, p, piece));
        p += piece;
        size -= piece;
    }
}

uint32_t crc32(const void* data, size_t size) {
    Crc32 c;
    c.update(data, size);
    return c.value();
}

}  // namespace norvane
