// Native forms of the six standard filter programs: x86 call/jump addresses (E8, E8E9), Itanium
// branch bundles, byte deltas over interleaved channels, and the RGB and audio predictors.
#include "engine/formats/rar/rar3_filters.h"

#include "common/byte_order.h"
#include "common/crc.h"

#include <cstdlib>
#include <cstring>

namespace norvane::engine::rar {
namespace {

struct KnownProgram {
    size_t length;
    uint32_t crc;
    StandardFilter filter;
};

constexpr KnownProgram kPrograms[] = {
    {53, 0xAD576887, StandardFilter::E8},     {57, 0x3CD7E57E, StandardFilter::E8E9},
    {120, 0x3769893F, StandardFilter::Itanium}, {29, 0x0E06077D, StandardFilter::Delta},
    {149, 0x1C2C5DC8, StandardFilter::Rgb},   {216, 0xBC85E701, StandardFilter::Audio},
};

constexpr uint32_t kMaxChannels = 1024;

bool runX86(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumpsToo) {
    if (size > kFilterMemorySize || size < 4) return false;
    constexpr uint32_t kFileSize = 0x1000000;
    for (uint32_t pos = 0; pos < size - 4;) {
        const uint8_t b = data[pos++];
        if (b == 0xE8 || (jumpsToo && b == 0xE9)) {
            const uint32_t offset = (pos + fileOffset) % kFileSize;
            const uint32_t addr = loadLe32(data + pos);
            if (addr & 0x80000000) {
                if (((addr + offset) & 0x80000000) == 0) storeLe32(data + pos, addr + kFileSize);
            } else if ((addr - kFileSize) & 0x80000000) {
                storeLe32(data + pos, addr - offset);
            }
            pos += 4;
        }
    }
    return true;
}

uint32_t itaniumBits(const uint8_t* data, uint32_t bitPos, uint32_t count) {
    const uint32_t at = bitPos / 8, shift = bitPos & 7;
    uint32_t v = data[at] | (uint32_t{data[at + 1]} << 8) | (uint32_t{data[at + 2]} << 16) | (uint32_t{data[at + 3]} << 24);
    return (v >> shift) & (0xFFFFFFFFu >> (32 - count));
}

void setItaniumBits(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t count) {
    const uint32_t at = bitPos / 8, shift = bitPos & 7;
    uint32_t keep = ~((0xFFFFFFFFu >> (32 - count)) << shift);
    value <<= shift;
    for (uint32_t i = 0; i < 4; ++i) {
        data[at + i] = static_cast<uint8_t>((data[at + i] & keep) | value);
        keep = (keep >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

bool runItanium(uint8_t* data, uint32_t size, uint32_t fileOffset) {
    if (size > kFilterMemorySize || size < 21) return false;
    static const uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    fileOffset >>= 4;
    for (uint32_t pos = 0; pos < size - 21; pos += 16, data += 16, ++fileOffset) {
        const int kind = (data[0] & 0x1F) - 0x10;
        if (kind < 0) continue;
        const uint8_t mask = kMasks[kind];
        for (uint32_t slot = 0; slot <= 2; ++slot) {
            if (!(mask & (1u << slot))) continue;
            const uint32_t start = slot * 41 + 5;
            if (itaniumBits(data, start + 37, 4) == 5) {
                const uint32_t offset = itaniumBits(data, start + 13, 20);
                setItaniumBits(data, (offset - fileOffset) & 0xFFFFF, start + 13, 20);
            }
        }
    }
    return true;
}

bool runDelta(uint8_t* mem, uint32_t size, uint32_t channels) {
    if (size > kFilterMemorySize / 2 || channels > kMaxChannels || channels == 0) return false;
    uint32_t src = 0;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        uint8_t prev = 0;
        for (uint32_t dest = size + ch; dest < 2 * size; dest += channels) mem[dest] = prev = static_cast<uint8_t>(prev - mem[src++]);
    }
    return true;
}

bool runRgb(uint8_t* mem, uint32_t size, uint32_t widthField, uint32_t posR) {
    const uint32_t width = widthField - 3;
    if (size > kFilterMemorySize / 2 || size < 3 || width > size || posR > 2) return false;
    const uint8_t* src = mem;
    uint8_t* dest = mem + size;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        uint32_t prev = 0;
        for (uint32_t i = ch; i < size; i += 3) {
            uint32_t predicted = prev;
            if (i >= width + 3) {
                const uint8_t* upper = dest + i - width;
                const uint32_t up = upper[0], upLeft = *(upper - 3);
                predicted = prev + up - upLeft;
                const int pa = std::abs(static_cast<int>(predicted - prev));
                const int pb = std::abs(static_cast<int>(predicted - up));
                const int pc = std::abs(static_cast<int>(predicted - upLeft));
                predicted = (pa <= pb && pa <= pc) ? prev : (pb <= pc ? up : upLeft);
            }
            dest[i] = static_cast<uint8_t>(predicted - *src++);
            prev = dest[i];
        }
    }
    for (uint32_t i = posR; i + 2 < size; i += 3) {
        const uint8_t g = dest[i + 1];
        dest[i] = static_cast<uint8_t>(dest[i] + g);
        dest[i + 2] = static_cast<uint8_t>(dest[i + 2] + g);
    }
    return true;
}

bool runAudio(uint8_t* mem, uint32_t size, uint32_t channels) {
    if (size > kFilterMemorySize / 2 || channels > 128 || channels == 0) return false;
    const uint8_t* src = mem;
    uint8_t* dest = mem + size;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        uint32_t prevByte = 0, prevDelta = 0, dif[7] = {};
        int d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        for (uint32_t i = ch, count = 0; i < size; i += channels, ++count) {
            d3 = d2;
            d2 = static_cast<int>(prevDelta) - d1;
            d1 = static_cast<int>(prevDelta);
            uint32_t predicted = 8 * prevByte + static_cast<uint32_t>(k1 * d1 + k2 * d2 + k3 * d3);
            predicted = (predicted >> 3) & 0xFF;
            const uint32_t cur = *src++;
            predicted -= cur;
            dest[i] = static_cast<uint8_t>(predicted);
            prevDelta = static_cast<uint32_t>(static_cast<int8_t>(predicted - prevByte));
            prevByte = predicted & 0xFF;
            const int d = static_cast<int8_t>(cur) * 8;
            dif[0] += std::abs(d);
            dif[1] += std::abs(d - d1);
            dif[2] += std::abs(d + d1);
            dif[3] += std::abs(d - d2);
            dif[4] += std::abs(d + d2);
            dif[5] += std::abs(d - d3);
            dif[6] += std::abs(d + d3);
            if ((count & 0x1F) == 0) {
                uint32_t minDif = dif[0], best = 0;
                dif[0] = 0;
                for (uint32_t j = 1; j < 7; ++j) {
                    if (dif[j] < minDif) {
                        minDif = dif[j];
                        best = j;
                    }
                    dif[j] = 0;
                }
                switch (best) {
                    case 1: if (k1 >= -16) --k1; break;
                    case 2: if (k1 < 16) ++k1; break;
                    case 3: if (k2 >= -16) --k2; break;
                    case 4: if (k2 < 16) ++k2; break;
                    case 5: if (k3 >= -16) --k3; break;
                    case 6: if (k3 < 16) ++k3; break;
                }
            }
        }
    }
    return true;
}

}  // namespace

StandardFilter IdentifyFilter(const uint8_t* code, size_t size) {
    const uint32_t crc = crc32(code, size);
    for (const KnownProgram& p : kPrograms)
        if (p.length == size && p.crc == crc) return p.filter;
    return StandardFilter::Unknown;
}

bool RunStandardFilter(StandardFilter filter, uint8_t* memory, const uint32_t r[7], uint32_t dataSize,
                       uint32_t fileOffset, uint32_t* outOffset, uint32_t* outSize) {
    *outOffset = 0;
    *outSize = dataSize;
    bool ok = false;
    switch (filter) {
        case StandardFilter::E8: ok = runX86(memory, dataSize, fileOffset, false); break;
        case StandardFilter::E8E9: ok = runX86(memory, dataSize, fileOffset, true); break;
        case StandardFilter::Itanium: ok = runItanium(memory, dataSize, fileOffset); break;
        case StandardFilter::Delta: ok = runDelta(memory, dataSize, r[0]); *outOffset = dataSize; break;
        case StandardFilter::Rgb: ok = runRgb(memory, dataSize, r[0], r[1]); *outOffset = dataSize; break;
        case StandardFilter::Audio: ok = runAudio(memory, dataSize, r[0]); *outOffset = dataSize; break;
        case StandardFilter::Unknown: break;
    }
    return ok;
}

}  // namespace norvane::engine::rar
