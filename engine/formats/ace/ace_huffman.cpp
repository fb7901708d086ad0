// Reading and building ACE code tables.
#include "engine/formats/ace/ace_huffman.h"

#include <numeric>

namespace norvane::engine::ace {
namespace {

// The width codes are looked up from the top 7 bits of a 16-bit peek, and each of their widths is
// read as 3 bits, so none exceeds 7.
constexpr unsigned kWidthTableBits = 7;
// The upper bound is read as 4 bits (0 to 15), so saved needs 16 entries to hold widths for codes
// 0 through upper.
constexpr unsigned kMaxSavedWidth = 15;

// ACE's sort: descending by key, partitioned around the rightmost key; symbols of equal width end
// in the order this particular partitioning leaves them, which the encoder relied on.
void SortDescending(std::vector<uint8_t>& keys, std::vector<uint16_t>& values, int left, int right) {
    int lo = left, hi = right;
    // The rightmost key is the pivot; lo and hi close in from both ends of the range.
    const uint8_t pivot = keys[static_cast<size_t>(right)];
    for (;;) {
        while (lo < right && keys[static_cast<size_t>(lo)] > pivot) ++lo;
        while (hi > left && keys[static_cast<size_t>(hi)] < pivot) --hi;
        // Equal keys are swapped as well, and that exchange fixes the order of symbols of one
        // width, which the code assignment depends on.
        if (lo <= hi) {
            std::swap(keys[static_cast<size_t>(lo)], keys[static_cast<size_t>(hi)]);
            std::swap(values[static_cast<size_t>(lo)], values[static_cast<size_t>(hi)]);
            ++lo;
            --hi;
        }
        if (lo >= hi) break;
    }
    auto orderPair = [&](int a, int b) {
        if (keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]) {
            std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
            std::swap(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]);
        }
    };
    // A sub-range of two is put in order by one compare and swap instead of a recursive call.
    if (left < hi) {
        if (left < hi - 1) SortDescending(keys, values, left, hi);
        else orderPair(left, hi);
    }
    if (right > lo) {
        if (lo < right - 1) SortDescending(keys, values, lo, right);
        else orderPair(lo, right);
    }
}

}  // namespace

uint32_t TakeBits(BitInput& in, unsigned bits) {
    // A single take serves at most 16 bits. Wider reads are split, high part first. For 17 bits:
    // 16 bits, shifted left by 1, then ORed with 1 more bit.
    if (bits <= 16) return bits ? in.take(bits) : 0;
    const uint32_t high = in.take(16);
    return (high << (bits - 16)) | in.take(bits - 16);
}

bool MakeAceCodes(unsigned maxWidth, unsigned count, std::vector<uint8_t>& widths, std::vector<uint16_t>& codes) {
    // The sort reorders a copy, because widths must stay indexed by symbol. Sorting descending
    // moves the zero widths to the back, so used counts the nonzero ones.
    std::vector<uint8_t> keys(widths);
    std::vector<uint16_t> symbols(widths.size());
    std::iota(symbols.begin(), symbols.end(), uint16_t{0});
    if (count > widths.size()) count = static_cast<unsigned>(widths.size());
    if (count > 0) SortDescending(keys, symbols, 0, static_cast<int>(count) - 1);
    size_t used = 0;
    while (used < keys.size() && keys[used] != 0) ++used;
    if (used < 2) {
        // A lone symbol is given width 1, so decoding it still consumes a bit. With no widths at
        // all, used becomes 1 and keys[0] is 0, so the front symbol fills every slot.
        widths[symbols[0]] = 1;
        if (used == 0) used = 1;
    }
    const size_t slots = size_t{1} << maxWidth;
    std::fill(codes.begin(), codes.end(), 0);
    size_t pos = 0;
    // This walks from the shortest width to the longest; each symbol takes slots >> width
    // consecutive entries. Example, maxWidth 2 and widths {1,2,2}: 2 + 1 + 1 slots fill all 4.
    for (size_t i = used; i-- > 0 && pos < slots;) {
        if (keys[i] > maxWidth) return false;
        const size_t n = slots >> keys[i];
        // Widths that ask for more slots than exist form no code.
        if (pos + n > slots) return false;
        std::fill(codes.begin() + static_cast<std::ptrdiff_t>(pos), codes.begin() + static_cast<std::ptrdiff_t>(pos + n),
                  symbols[i]);
        pos += n;
    }
    return true;
}

bool AceHuffman::read(BitInput& in, unsigned maxWidth, unsigned numCodes) {
    in.refill();
    std::vector<uint8_t> widths(numCodes + 1, 0);
    std::vector<uint16_t> codes(size_t{1} << maxWidth, 0);
    // The count is read as 9 bits plus 1 (1 to 512), then clamped to the table's numCodes + 1
    // entries.
    unsigned count = in.take(9) + 1;
    if (count > numCodes + 1) count = numCodes + 1;
    const unsigned lower = in.take(4);
    const unsigned upper = in.take(4);

    std::vector<uint8_t> saved(kMaxSavedWidth + 1, 0);
    // Codes 0 to upper each have a width stored in 3 bits.
    for (unsigned i = 0; i <= upper; ++i) saved[i] = static_cast<uint8_t>(in.take(3));
    std::vector<uint16_t> widthCodes(size_t{1} << kWidthTableBits, 0);
    if (!MakeAceCodes(kWidthTableBits, upper + 1, saved, widthCodes)) return false;

    for (unsigned pos = 0; pos < count;) {
        in.refill();
        if (in.exhausted()) return false;
        const unsigned code = widthCodes[in.peek16() >> (16 - kWidthTableBits)];
        in.skip(saved[code]);
        // A code below upper is a width difference; upper itself starts a run of 4 to 19 zero
        // differences.
        if (code < upper) {
            widths[pos++] = static_cast<uint8_t>(code);
        } else {
            for (unsigned run = in.take(4) + 4; run > 0 && pos < count; --run) widths[pos++] = 0;
        }
    }
    if (upper > 0)
        for (unsigned i = 1; i < count; ++i) widths[i] = static_cast<uint8_t>((widths[i] + widths[i - 1]) % upper);
    for (unsigned i = 0; i < count; ++i)
        if (widths[i] > 0) widths[i] = static_cast<uint8_t>(widths[i] + lower);
    if (!MakeAceCodes(maxWidth, count, widths, codes)) return false;
    // Slots a damaged table leaves unfilled name symbol 0; they still consume a bit, so that no
    // table can make a decoder stand still.
    for (uint8_t& w : widths)
        if (w == 0) w = 1;
    // Members change only after every step has succeeded, so a failed read keeps the previous
    // table.
    maxWidth_ = maxWidth;
    codes_ = std::move(codes);
    widths_ = std::move(widths);
    return true;
}

}  // namespace norvane::engine::ace
