// Block-by-block decoding of the static-Huffman LZ77 methods. Code lengths arrive in two layers:
// the length table's own lengths (3 bits, longer ones in unary beyond 7), then the main table's
// lengths coded through it, with three symbols reserved for runs of zeros.
#include "engine/lzh/static_huffman.h"

#include "engine/lzh/huffman_blocks.h"

#include <algorithm>
#include <array>

namespace norvane::engine::lzh {
namespace {

constexpr unsigned kMainCountBits = 9;
constexpr unsigned kLengthCountBits = 5;
// After the third length-table entry, two bits tell how many zero lengths follow.
constexpr unsigned kLengthTableGap = 3;

// Reads a table of code lengths sent as 3-bit values, 7 and above as 7 followed by one 1 bit per
// extra step and a 0 bit. countBits wide count first; a count of 0 sends the only symbol instead.
bool readSmallTable(BitInput& in, CodeTable& table, unsigned symbols, unsigned countBits, int gapAfter) {
    const unsigned count = in.take(countBits);
    if (count == 0) {
        const unsigned only = in.take(countBits);
        if (only >= symbols) return false;
        table.setConstant(only);
        return true;
    }
    if (count > symbols) return false;
    std::array<uint8_t, 32> lengths{};
    unsigned i = 0;
    while (i < count) {
        unsigned len = in.take(3);
        if (len == 7) {
            while (in.take(1)) {
                if (++len > HuffmanTable::kMaxBits) return false;
            }
        }
        lengths[i++] = static_cast<uint8_t>(len);
        if (static_cast<int>(i) == gapAfter) {
            unsigned zeros = in.take(2);
            if (i + zeros > count) return false;
            while (zeros--) lengths[i++] = 0;
        }
    }
    return table.build(lengths.data(), symbols);
}

bool readMainTable(BitInput& in, const CodeTable& lengthTable, CodeTable& table) {
    const unsigned count = in.take(kMainCountBits);
    if (count == 0) {
        const unsigned only = in.take(kMainCountBits);
        if (only >= kMainSymbols) return false;
        table.setConstant(only);
        return true;
    }
    if (count > kMainSymbols) return false;
    std::array<uint8_t, kMainSymbols> lengths{};
    unsigned i = 0;
    while (i < count) {
        in.refill();
        const unsigned code = lengthTable.decode(in);
        if (code > 2) {
            if (code - 2 > HuffmanTable::kMaxBits) return false;
            lengths[i++] = static_cast<uint8_t>(code - 2);
            continue;
        }
        const unsigned zeros = code == 0 ? 1 : code == 1 ? in.take(4) + 3 : in.take(kMainCountBits) + 20;
        if (i + zeros > count) return false;
        i += zeros;  // already zero
    }
    return table.build(lengths.data(), kMainSymbols);
}

}  // namespace

StaticHuffmanDecoder::StaticHuffmanDecoder(const StaticHuffmanParams& params)
    : params_(params), window_(size_t{1} << std::max(params.dictionaryBits, params.positionClasses - 1)) {}

bool StaticHuffmanDecoder::readBlockTables(BitInput& in) {
    in.refill();
    if (!readSmallTable(in, lengthTable_, kLengthSymbols, kLengthCountBits, kLengthTableGap)) return false;
    if (!readMainTable(in, lengthTable_, mainTable_)) return false;
    in.refill();
    return readSmallTable(in, positionTable_, params_.positionClasses, params_.positionCountBits, -1);
}

DecodeStatus StaticHuffmanDecoder::decode(ByteSource& source, uint64_t size, DataSink& out) {
    BitInput in(source);
    window_.startEntry(size, false, out);
    window_.presetHistory(' ');
    return decodeHuffmanBlocks(
        in, window_, mainTable_, [this](BitInput& bits) { return readBlockTables(bits); },
        [this](BitInput& bits, unsigned symbol) {
            const uint32_t length = symbol - 256 + kMinMatch;
            const unsigned positionClass = positionTable_.decode(bits);
            const uint32_t distance =
                (positionClass <= 1 ? positionClass : (1u << (positionClass - 1)) + takeBits(bits, positionClass - 1)) + 1;
            window_.copy(distance, length);
        });
}

}  // namespace norvane::engine::lzh
