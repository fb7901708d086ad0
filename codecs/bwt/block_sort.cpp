// Forward transform through libdivsufsort; the inverse follows the last-to-first mapping.
#include "codecs/bwt/block_sort.h"

#include <divsufsort.h>

#include <limits>
#include <memory>
#include <new>

namespace norvane::bwt {

int64_t sortBlock(const uint8_t* in, uint8_t* out, size_t n) {
    if (n == 0) return 0;
    if (n > size_t(std::numeric_limits<saidx_t>::max())) return -1;
    std::unique_ptr<saidx_t[]> work(new (std::nothrow) saidx_t[n]);
    if (!work) return -1;
    const saidx_t primary = divbwt(in, out, work.get(), saidx_t(n));
    return primary < 0 ? -1 : int64_t(primary);
}

// divbwt sorts the rotations of the block followed by an end mark smaller than any byte, and
// leaves the mark out of the last column it returns: it sat at the primary index. Row 0 is the
// rotation that starts with the mark, so its last character is the block's last byte; stepping
// from each row to the row of the rotation one character earlier yields the block backwards.
namespace {
constexpr size_t kStepsBetweenPolls = size_t(1) << 18;
}  // namespace

bool unsortBlock(const uint8_t* in, uint8_t* out, size_t n, uint32_t primary, const std::function<bool()>& keepGoing) {
    if (n == 0) return true;
    if (primary == 0 || primary > n) return false;
    std::unique_ptr<uint32_t[]> previous(new (std::nothrow) uint32_t[n + 1]);
    if (!previous) return false;
    uint64_t first[256] = {};
    for (size_t i = 0; i < n; ++i) ++first[in[i]];
    for (uint64_t c = 0, sum = 1; c < 256; ++c) {  // the mark's row comes first
        const uint64_t count = first[c];
        first[c] = sum;
        sum += count;
    }
    const auto last = [&](size_t row) { return in[row < primary ? row : row - 1]; };
    for (size_t row = 0; row <= n; ++row) {
        if (row % kStepsBetweenPolls == 0 && !keepGoing()) return false;
        if (row != primary) previous[row] = uint32_t(first[last(row)]++);
    }
    size_t row = 0;
    for (size_t k = n; k-- > 0;) {
        if (k % kStepsBetweenPolls == 0 && !keepGoing()) return false;
        if (row == primary) return false;  // the mark came early: damaged data
        out[k] = last(row);
        row = previous[row];
    }
    return row == primary;
}

}  // namespace norvane::bwt
