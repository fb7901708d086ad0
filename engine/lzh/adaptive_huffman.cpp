// The adaptive tree. Nodes are kept in rank order (frequencies never rise along the order), so
// that raising a node's frequency by one only ever needs one swap with the leader of its block,
// the first node of equal frequency, before the increment.
#include "engine/lzh/adaptive_huffman.h"

namespace norvane::engine::lzh {
namespace {

constexpr uint32_t kRebuildAt = 0x8000;
// A growing tree's root is pinned above every frequency, so no node ever ties with it.
constexpr uint32_t kPinnedRoot = 0xFFFF;

}  // namespace

void AdaptiveHuffman::startComplete(unsigned symbols) {
    growing_ = false;
    const int n = static_cast<int>(symbols);
    const int nodes = 2 * n - 1;
    freq_.assign(nodes + 1, 0);
    child_.assign(nodes + 1, 0);
    parent_.assign(nodes + 1, 0);
    block_.assign(nodes + 1, 0);  // the slot after the last node keeps block 0
    leader_.assign(nodes + 2, 0);
    leafOf_.assign(symbols, 0);
    freeBlocks_.clear();
    for (int b = nodes + 1; b >= 2; --b) freeBlocks_.push_back(b);
    // The leaves rank in reverse symbol order, all in block 1 led by the last symbol's leaf.
    for (int s = 0; s < n; ++s) {
        const int node = 2 * n - 2 - s;
        freq_[node] = 1;
        child_[node] = ~s;
        leafOf_[s] = node;
        block_[node] = 1;
    }
    leader_[1] = n - 1;
    // Internal nodes pair the leaves from the lowest rank up.
    int pair = 2 * n - 2;
    for (int j = n - 2; j >= 0; --j, pair -= 2) {
        freq_[j] = freq_[pair] + freq_[pair - 1];
        child_[j] = pair;
        parent_[pair] = parent_[pair - 1] = j;
        block_[j] = freq_[j] == freq_[j + 1] ? block_[j + 1] : newBlock();
        leader_[block_[j]] = j;
    }
}

void AdaptiveHuffman::startGrowing(unsigned maxSymbols) {
    growing_ = true;
    maxSymbols_ = maxSymbols;
    const int nodes = 2 * static_cast<int>(maxSymbols) - 1;
    freq_.assign(nodes + 1, 0);
    child_.assign(nodes + 1, 0);
    parent_.assign(nodes + 1, 0);
    block_.assign(nodes + 1, 0);
    leader_.assign(nodes + 2, 0);
    leafOf_.assign(maxSymbols, 0);
    freeBlocks_.clear();
    for (int b = nodes + 1; b >= 1; --b) freeBlocks_.push_back(b);
    freq_[0] = 1;
    child_[0] = ~0;
    block_[0] = newBlock();
    leader_[block_[0]] = 0;
    last_ = 0;
    total_ = 0;
}

bool AdaptiveHuffman::addSymbol(unsigned symbol) {
    const int capacity = static_cast<int>(freq_.size()) - 1;  // the slot at capacity stays empty
    if (!growing_ || symbol >= maxSymbols_ || last_ + 2 >= capacity) return false;
    // The last leaf moves one place down; a new leaf of frequency 0 joins it under its old node.
    const int moved = last_ + 1, fresh = last_ + 2;
    setChild(moved, child_[last_]);
    freq_[moved] = freq_[last_];
    block_[moved] = block_[last_];
    child_[fresh] = ~static_cast<int>(symbol);
    leafOf_[symbol] = fresh;
    freq_[fresh] = 0;
    child_[last_] = fresh;
    if (last_ == 0) {
        freq_[0] = kPinnedRoot;
        ++leader_[block_[0]];  // the moved leaf now leads the root's old block
    }
    parent_[moved] = parent_[fresh] = last_;
    block_[fresh] = newBlock();
    leader_[block_[fresh]] = fresh;
    last_ = fresh;
    count(symbol);
    return true;
}

unsigned AdaptiveHuffman::decode(BitInput& in) {
    int node = 0;
    for (int depth = 0; !isLeaf(node); ++depth) {
        if ((depth & 15) == 15) in.refill();
        node = child_[node] - static_cast<int>(in.take(1));
    }
    const unsigned symbol = static_cast<unsigned>(~child_[node]);
    count(symbol);
    return symbol;
}

void AdaptiveHuffman::count(unsigned symbol) {
    if (!growing_) {
        if (freq_[0] == kRebuildAt) rebuild(static_cast<int>(freq_.size()) - 1);
        ++freq_[0];
        int node = leafOf_[symbol];
        do node = raise(node);
        while (node != 0);
        return;
    }
    if (total_ == kRebuildAt) {
        rebuild(last_ + 1);
        total_ = freq_[0];
        freq_[0] = kPinnedRoot;
    }
    for (int node = leafOf_[symbol]; node != 0;) node = raise(node);
    ++total_;
}

int AdaptiveHuffman::raise(int node) {
    const int block = block_[node];
    const int leader = leader_[block];
    if (leader != node) {
        // Trade places with the leader (subtrees and all), so the node raised leads its block.
        const int mine = child_[node];
        setChild(node, child_[leader]);
        setChild(leader, mine);
        node = leader;
    } else if (block_[node + 1] != block) {
        // Alone in its block: the block moves up with it, or merges into the one ahead.
        if (++freq_[node] == freq_[node - 1]) {
            freeBlock(block);
            block_[node] = block_[node - 1];
        }
        return parent_[node];
    }
    // The leader leaves its block for the one ahead or a block of its own.
    ++leader_[block];
    if (++freq_[node] == freq_[node - 1]) {
        block_[node] = block_[node - 1];
    } else {
        block_[node] = newBlock();
        leader_[block_[node]] = node;
    }
    return parent_[node];
}

void AdaptiveHuffman::setChild(int node, int value) {
    child_[node] = value;
    if (value >= 0) {
        parent_[value] = parent_[value - 1] = node;
    } else {
        leafOf_[~value] = node;
    }
}

// Halves every leaf's frequency (rounding up) and rebuilds the internal nodes over the first
// `end` nodes: each new node pairs the two lowest-ranked nodes not yet paired and ranks ahead of
// the leaves of equal frequency.
void AdaptiveHuffman::rebuild(int end) {
    int leaves = 0;
    for (int i = 0; i < end; ++i) {
        if (isLeaf(i)) {
            freq_[leaves] = (freq_[i] + 1) / 2;
            child_[leaves] = child_[i];
            ++leaves;
        }
        if (leader_[block_[i]] == i) freeBlock(block_[i]);
    }
    int next = leaves - 1;  // the lowest-ranked leaf not yet placed
    int i = end - 1;
    for (int low = end - 2; i >= 0 && low >= 0; low -= 2) {
        for (; i >= low && next >= 0; --i, --next) {
            freq_[i] = freq_[next];
            child_[i] = child_[next];
        }
        const uint32_t f = freq_[low] + freq_[low + 1];
        int k = 0;
        while (k <= next && f < freq_[k]) ++k;
        for (; next >= k; --i, --next) {
            freq_[i] = freq_[next];
            child_[i] = child_[next];
        }
        if (i < 0) break;
        freq_[i] = f;
        child_[i] = low + 1;
        --i;
    }
    uint32_t f = 0;
    int block = 0;
    for (int n = 0; n < end; ++n) {
        setChild(n, child_[n]);
        if (freq_[n] != f || block == 0) {
            block = newBlock();
            leader_[block] = n;
            f = freq_[n];
        }
        block_[n] = block;
    }
}

}  // namespace norvane::engine::lzh
