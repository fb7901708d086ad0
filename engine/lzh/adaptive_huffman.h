// Adaptive Huffman codes as LHA's oldest methods use them (-lh1- for literals and lengths, -lh2-
// for positions too): every symbol decoded raises its frequency and the tree is kept in
// sibling order, nodes ranked by frequency, with equal frequencies grouped in blocks whose first
// node leads. When the total reaches 32768 all frequencies are halved and the tree rebuilt. The
// exact order of swaps and rebuilds is part of the format: encoder and decoder must change the
// tree identically.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/methods/bit_input.h"

namespace norvane::engine::lzh {

class AdaptiveHuffman {
public:
    // A tree of `symbols` leaves, each seen once.
    void startComplete(unsigned symbols);
    // A tree that holds symbol 0 only, coded without bits, and grows by addSymbol up to
    // maxSymbols leaves.
    void startGrowing(unsigned maxSymbols);
    // Gives a growing tree a leaf for `symbol` and counts it once. False when the tree is full.
    bool addSymbol(unsigned symbol);
    // Reads one symbol and counts it.
    unsigned decode(BitInput& in);

private:
    bool isLeaf(int node) const { return child_[node] < 0; }
    void count(unsigned symbol);
    // Raises a node's frequency, moving it ahead of the nodes it now outranks; returns its parent.
    int raise(int node);
    void rebuild(int end);
    int newBlock() {
        if (freeBlocks_.empty()) {
            leader_.push_back(0);
            return static_cast<int>(leader_.size()) - 1;
        }
        const int b = freeBlocks_.back();
        freeBlocks_.pop_back();
        return b;
    }
    void freeBlock(int b) { freeBlocks_.push_back(b); }
    void setChild(int node, int value);

    // Nodes by rank: 0 is the root; a node ranks at least as high as every node after it.
    std::vector<uint32_t> freq_;
    // Internal nodes: the index of the first child (the second is the one before it). Leaves:
    // ~symbol.
    std::vector<int> child_;
    std::vector<int> parent_;
    // Block of each node (0 for none: the slot after the last node) and the leader of each block.
    std::vector<int> block_, leader_;
    std::vector<int> leafOf_;
    std::vector<int> freeBlocks_;
    bool growing_ = false;
    unsigned maxSymbols_ = 0;
    int last_ = 0;        // the last node of a growing tree
    uint32_t total_ = 0;  // symbols counted since the last rebuild (growing tree)
};

}  // namespace norvane::engine::lzh
