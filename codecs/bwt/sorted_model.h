// The entropy coder after the block sort: each byte's eight bits are predicted from the one and
// two bytes before it (in the sorted output, runs of the same byte and of a few bytes dominate)
// with fast and slow adapting counts, mixed by a small logistic mixer, and range coded. The
// model carries on from one block to the next.
#pragma once

#include "codecs/support/range_coder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace norvane::bwt {

class SortedModel {
public:
    SortedModel();
    ~SortedModel();
    SortedModel(const SortedModel&) = delete;
    SortedModel& operator=(const SortedModel&) = delete;

    // progress(i) runs after every 4096 bytes and may return false to stop (then false).
    bool encode(const uint8_t* data, size_t n, codec::RangeEncoder& rc,
                const std::function<bool(size_t)>& progress = {});
    // False when the coded bytes run out; progress as for encode.
    bool decode(codec::RangeDecoder& rc, uint8_t* out, size_t n, const std::function<bool(size_t)>& progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::bwt
