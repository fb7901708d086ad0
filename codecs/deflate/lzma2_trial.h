// Whether LZMA2's pass over data that deflate barely shrinks can pay off. On media and packed
// files LZMA2 takes ten times deflate's time, and it comes out ahead only where the data repeats
// beyond deflate's 32 KiB window or where its coding suits the data's texture better. A scan
// for long repeats judges the first, LZMA2 and deflate on a few samples the second.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::catchall {

// False only for data of at least four samples that deflate shrinks by less than half on the
// samples, where LZMA2, judged by the samples and the share of long repeats, would not come out
// 1 % smaller than deflate. level as encodeLzma2 takes it.
bool lzma2MayWin(const uint8_t* data, size_t size, int level);

// The share (0..1) of the data covered by repeats of at least 63 bytes whose earlier copy lies
// more than 32 KiB back.
double longRepeatShare(const uint8_t* data, size_t size);

}  // namespace norvane::catchall
