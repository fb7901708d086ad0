// Package-merge: every used symbol is a coin of its frequency at each of maxLength levels; the
// cheapest 2n - 2 items of the last merged list decide how often each symbol is counted, which
// is its code length.
#include "engine/lzh/code_lengths.h"

#include <algorithm>
#include <numeric>

namespace norvane::engine::lzh {

std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint32_t>& freqs, unsigned maxLength) {
    std::vector<uint8_t> lengths(freqs.size(), 0);
    std::vector<uint32_t> used;
    for (uint32_t s = 0; s < freqs.size(); ++s)
        if (freqs[s]) used.push_back(s);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
    const size_t n = used.size();

    // An item is a leaf (symbol index into `used`) or a package of two items of the previous list.
    struct Item {
        uint64_t weight;
        int32_t leaf;         // index into used, or -1
        int32_t left, right;  // indices into the previous level's list for a package
    };
    std::vector<std::vector<Item>> levels(maxLength);
    auto leaves = [&]() {
        std::vector<Item> out;
        for (size_t i = 0; i < n; ++i) out.push_back({freqs[used[i]], static_cast<int32_t>(i), -1, -1});
        return out;
    };
    levels[0] = leaves();
    for (unsigned level = 1; level < maxLength; ++level) {
        const std::vector<Item>& prev = levels[level - 1];
        std::vector<Item> packages;
        for (size_t i = 0; i + 1 < prev.size(); i += 2)
            packages.push_back({prev[i].weight + prev[i + 1].weight, -1, static_cast<int32_t>(i), static_cast<int32_t>(i + 1)});
        std::vector<Item> merged;
        std::vector<Item> base = leaves();
        size_t a = 0, b = 0;
        while (a < base.size() || b < packages.size()) {
            // Leaves before packages of equal weight.
            if (b == packages.size() || (a < base.size() && base[a].weight <= packages[b].weight))
                merged.push_back(base[a++]);
            else
                merged.push_back(packages[b++]);
        }
        levels[level] = std::move(merged);
    }
    // Count the leaves inside the first 2n - 2 items of the last list.
    std::vector<uint32_t> counts(n, 0);
    struct Pending {
        unsigned level;
        int32_t index;
    };
    std::vector<Pending> stack;
    const size_t take = 2 * n - 2;
    for (size_t i = 0; i < take && i < levels[maxLength - 1].size(); ++i)
        stack.push_back({maxLength - 1, static_cast<int32_t>(i)});
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const Item& item = levels[p.level][static_cast<size_t>(p.index)];
        if (item.leaf >= 0) {
            ++counts[static_cast<size_t>(item.leaf)];
        } else {
            stack.push_back({p.level - 1, item.left});
            stack.push_back({p.level - 1, item.right});
        }
    }
    for (size_t i = 0; i < n; ++i) lengths[used[i]] = static_cast<uint8_t>(counts[i]);
    return lengths;
}

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    unsigned maxLength = 0;
    for (uint8_t l : lengths) maxLength = std::max<unsigned>(maxLength, l);
    std::vector<uint32_t> countOf(maxLength + 2, 0), next(maxLength + 2, 0);
    for (uint8_t l : lengths)
        if (l) ++countOf[l];
    uint32_t code = 0;
    for (unsigned len = 1; len <= maxLength; ++len) {
        code = (code + countOf[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
    return codes;
}

}  // namespace norvane::engine::lzh
