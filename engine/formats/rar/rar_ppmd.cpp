// PPMd variant H: order-N contexts with symbol statistics, binary contexts for the single-symbol
// case, secondary escape estimation, and a sub-allocator of 12-byte units whose exact behaviour
// decides when the model restarts (so it follows the reference allocator step by step). Contexts
// and states are addressed by 32-bit offsets into one buffer; offset 0 is never a valid unit.
// The range coder is RAR's carry-less one, reading bytes from the entry's bit input.
#include "engine/formats/rar/rar_ppmd.h"

#include <cstring>
#include <new>

namespace norvane::engine::rar {
namespace {

// Bounds the ps[] stack in createSuccessors: a suffix walk longer than this returns 0 there, and
// updateModel then restarts the model.
constexpr unsigned kMaxOrder = 64;
// A symbol frequency above this triggers rescale; updateModel also uses kMaxFreq / 4 = 31 and
// kMaxFreq - 9 = 115 as limits.
constexpr unsigned kMaxFreq = 124;
// kBinScale = 1 << 14 = 16384 is the total against which a binary context's probability bs is
// measured; kInterval = 128 is added to bs on each hit.
constexpr unsigned kIntBits = 7, kPeriodBits = 7, kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntBits, kBinScale = 1u << kTotBits;
// A unit holds one Context or two States, so a context with n symbols keeps its stats in (n + 1) /
// 2 units.
constexpr unsigned kUnitSize = 12;
// The 38 size classes are 1-4 units, then 6, 8, 10, 12, then 15, 18, 21, 24, then 28 up to 128 in
// steps of 4, as initAllocator builds them.
constexpr unsigned kIndexes = 38;
// normalize shifts in a byte while the top byte of low and low + range agree (below kTop), or
// while range is under kBot.
constexpr uint32_t kTop = 1u << 24, kBot = 1u << 15;

// Indexed by bs >> 10 (bs < 16384, so 0-15) when a binary context escapes; the entry becomes
// initEsc.
const uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
// Seeds binSumm: column k (and every eighth column after it) of row i starts at kBinScale - entry
// / (i + 2).
const uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

#pragma pack(push, 1)
// successor is either a Context offset (above text) or a position in the text area (at most text),
// which createSuccessors later turns into contexts.
struct State {
    uint8_t symbol;
    uint8_t freq;
    uint32_t successor;
};
// With numStats == 1 the single 6-byte State overlays bytes 2-7 (summFreq and stats), leaving
// suffix at offset 8 intact.
struct Context {
    uint16_t numStats;
    uint16_t summFreq;  // with one symbol, its State lies here instead (offset 2)
    uint32_t stats;
    uint32_t suffix;
};
// glueFreeBlocks marks each free block with stamp 0xFFFF and its unit count nu, and links them
// through next and prev.
struct Block {  // a free block while free blocks are glued together
    uint16_t stamp;
    uint16_t nu;
    uint32_t next;
    uint32_t prev;
};
#pragma pack(pop)
static_assert(sizeof(State) == 6 && sizeof(Context) == kUnitSize && sizeof(Block) == kUnitSize);

// Adaptive escape estimate: summ holds the mean shifted left by shift. Example init(10): shift 3,
// summ 80, count 4; mean() returns 10 and leaves summ at 70.
struct See2 {
    uint16_t summ = 0;
    uint8_t shift = 0;
    uint8_t count = 0;
    void init(unsigned value) {
        shift = kPeriodBits - 4;
        summ = static_cast<uint16_t>(value << shift);
        count = 4;
    }
    // Returns at least 1 so the escape interval is never empty, and takes the returned share off
    // summ.
    unsigned mean() {
        const unsigned r = summ >> shift;
        summ = static_cast<uint16_t>(summ - r);
        return r + (r == 0);
    }
    // Every count uses one step; then summ doubles and the period triples its base, until shift
    // reaches kPeriodBits and adaptation stops.
    void update() {
        if (shift < kPeriodBits && --count == 0) {
            summ = static_cast<uint16_t>(summ * 2);
            count = static_cast<uint8_t>(3 << shift++);
        }
    }
};

}  // namespace

// Holds the memory, the model and the range coder together, because the model's links are offsets
// into base.
struct PpmModel::Impl {
    // --- memory ---
    uint8_t* base = nullptr;
    uint32_t sizeBytes = 0;  // the model's size as the stream gave it
    // Offset 0 is the sentinel unit, so the heap starts one unit in; heapEnd is the heap's end
    // rounded down to whole units.
    uint32_t heapStart = kUnitSize, heapEnd = 0;
    // text grows up from heapStart holding decoded symbols; unitsStart is the bottom of the unit
    // area, which allocUnitsRare may lower toward text; loUnit grows up and hiUnit grows down
    // until they meet.
    uint32_t text = 0, unitsStart = 0, loUnit = 0, hiUnit = 0;
    // One singly linked list per size class; the link sits in the first 4 bytes of each free
    // block.
    uint32_t freeList[kIndexes] = {};
    uint8_t indexToUnits[kIndexes] = {};
    // unitsToIndex[nu - 1] is the smallest class holding at least nu units.
    uint8_t unitsToIndex[128] = {};
    // When it reaches 0, allocUnitsRare glues the free blocks and resets it to 255.
    unsigned glueCount = 0;

    // --- model ---
    uint32_t minContext = 0, maxContext = 0, foundState = 0;
    unsigned numMasked = 0, initEsc = 0, orderFall = 0, maxOrder = 0, prevSuccess = 0, hiBitsFlag = 0;
    // charMask[s] == escCount marks s as masked, so incrementing escCount unmasks every symbol at
    // once.
    uint8_t escCount = 0;  // a byte: its wrapping to 0 is part of the model
    // runLength starts at initRl (negative); decodeBinSymbol takes (runLength >> 26) & 0x20, which
    // is 0x20 exactly while runLength is negative and above -2^26.
    int runLength = 0, initRl = 0;
    uint8_t charMask[256] = {};
    uint8_t ns2Index[256] = {}, ns2BsIndex[256] = {}, hb2Flag[256] = {};
    // Row from ns2Index (0-24), column 0-15 from makeEscFreq2; dummySee2 serves contexts that hold
    // all 256 symbols.
    See2 see2[25][16], dummySee2;
    // Row is the single state's freq - 1; the column, at most 1 + 6 + 8 + 16 + 32 = 63, comes from
    // decodeBinSymbol.
    uint16_t binSumm[128][64] = {};
    // Set by startModel; cleared by forget and by a resetting startBlock before it allocates.
    bool started = false;

    // --- range coder ---
    uint32_t low = 0, code = 0, range = 0;
    // The interval that the last decode step chose, in units of the scaled range; decode() applies
    // it.
    uint32_t lowCount = 0, highCount = 0, scale = 0;
    BitInput* in = nullptr;

    ~Impl() { delete[] base; }

    // Does not check the offset; decodeChar checks context offsets against text and heapEnd before
    // walking them.
    template <typename T>
    T* at(uint32_t offset) { return reinterpret_cast<T*>(base + offset); }
    uint32_t offsetOf(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - base); }
    Context* ctx(uint32_t o) { return at<Context>(o); }
    State* st(uint32_t o) { return at<State>(o); }
    // The single State of a one-symbol context, at byte 2 of the Context.
    State* oneState(Context* c) { return reinterpret_cast<State*>(reinterpret_cast<uint8_t*>(c) + 2); }
    State* stats(Context* c) { return st(c->stats); }

    // --- sub-allocator ---
    bool allocate(uint32_t megabytes);
    void initAllocator();
    // Pushes block p onto the front of list index, storing the old head in p's first 4 bytes.
    void insertNode(uint32_t p, unsigned index) {
        *at<uint32_t>(p) = freeList[index];
        freeList[index] = p;
    }
    // The list must not be empty: with freeList[index] zero it would read the sentinel.
    uint32_t removeNode(unsigned index) {
        const uint32_t p = freeList[index];
        freeList[index] = *at<uint32_t>(p);
        return p;
    }
    static uint32_t unitsToBytes(unsigned nu) { return nu * kUnitSize; }
    void splitBlock(uint32_t p, unsigned oldIndex, unsigned newIndex);
    void glueFreeBlocks();
    uint32_t allocUnitsRare(unsigned index);
    uint32_t allocUnits(unsigned nu);
    uint32_t allocContext();
    uint32_t expandUnits(uint32_t old, unsigned oldNu);
    uint32_t shrinkUnits(uint32_t old, unsigned oldNu, unsigned newNu);
    // Files p under the class of nu units, so nu should be the count the block was allocated with.
    void freeUnits(uint32_t p, unsigned nu) { insertNode(p, unitsToIndex[nu - 1]); }

    // --- model ---
    void restartModel();
    void startModel(unsigned order);
    // escCount 1 with an all-zero charMask leaves no symbol masked.
    void clearMask() {
        escCount = 1;
        std::memset(charMask, 0, sizeof charMask);
    }
    void rescale();
    uint32_t createSuccessors(bool skip, State* p1);
    void updateModel();
    bool decodeBinSymbol();
    bool decodeSymbol1();
    bool decodeSymbol2();
    void update1(State* p);
    void update2(State* p);
    See2* makeEscFreq2(unsigned diff);

    // --- range coder ---
    uint8_t nextByte() { return in->byte(); }
    // False when a damaged stream leaves the range empty (it would never grow again).
    bool normalize() {
        // When range < kBot, the comma expression first cuts range to the distance from low to the
        // next multiple of kBot, e.g. low 0x7F00 gives range 0x100, then shifts. The cap of 16
        // steps stops a zero range from looping forever.
        for (int n = 0; (low ^ (low + range)) < kTop || (range < kBot && ((range = (0u - low) & (kBot - 1)), true)); ++n) {
            if (n == 16) return false;
            code = (code << 8) | nextByte();
            range <<= 8;
            low <<= 8;
        }
        return range != 0;
    }
    // Divides range into scale parts and reports which part code falls in; callers reject counts
    // at or beyond scale.
    bool currentCount(uint32_t* count) {
        range /= scale;
        if (range == 0) return false;
        *count = (code - low) / range;
        return true;
    }
    // A zero range yields ~0u, so decodeBinSymbol's count < bs test fails and the escape branch is
    // taken.
    uint32_t currentShiftCount(unsigned shift) {
        range >>= shift;
        return range ? (code - low) / range : ~0u;
    }
    // Narrows low and range to [lowCount, highCount) of the part size that currentCount or
    // currentShiftCount left in range.
    void decode() {
        low += range * lowCount;
        range *= highCount - lowCount;
    }

    // A context offset must lie above the text area and not past heapEnd.
    bool validContext(uint32_t c) const { return c > text && c <= heapEnd; }
    int decodeChar();
};

// megabytes is 1-256 from startBlock, so the shifted size fits 32 bits; an unchanged size keeps
// the old buffer.
bool PpmModel::Impl::allocate(uint32_t megabytes) {
    const uint32_t size = megabytes << 20;
    if (base && sizeBytes == size) return true;
    delete[] base;
    base = nullptr;
    sizeBytes = 0;
    // The sentinel unit at offset 0, the heap, and guard units after it (the free-block glue looks
    // at the unit behind a block).
    const size_t total = size_t{heapStart} + size + 3 * kUnitSize;
    // Left uninitialised (up to 256 MiB): the model writes every byte before it reads it, but the
    // sentinel and the guard behind the heap.
    base = new (std::nothrow) uint8_t[total];
    // On failure base is null and sizeBytes 0, so the next call allocates again.
    if (!base) return false;
    std::memset(base, 0, heapStart);
    std::memset(base + heapStart + size, 0, 3 * kUnitSize);
    sizeBytes = size;
    // Example 1 MiB: 1048576 / 12 = 87381 units, so heapEnd = 12 + 1048572 = 1048584.
    heapEnd = heapStart + size / kUnitSize * kUnitSize;
    return true;
}

// Splits the heap: about seven eighths, in whole units, for units and the rest for text. Example 1
// MiB: size2 = 12 * (131072 / 12 * 7) = 917448, size1 = 131128.
void PpmModel::Impl::initAllocator() {
    std::memset(freeList, 0, sizeof freeList);
    text = heapStart;
    const uint32_t size2 = kUnitSize * (sizeBytes / 8 / kUnitSize * 7);
    const uint32_t size1 = sizeBytes - size2;
    unitsStart = loUnit = heapStart + size1;
    hiUnit = loUnit + size2;
    unsigned i = 0, k = 1;
    for (; i < 4; ++i, k += 1) indexToUnits[i] = static_cast<uint8_t>(k);
    for (++k; i < 8; ++i, k += 2) indexToUnits[i] = static_cast<uint8_t>(k);
    for (++k; i < 12; ++i, k += 3) indexToUnits[i] = static_cast<uint8_t>(k);
    for (++k; i < kIndexes; ++i, k += 4) indexToUnits[i] = static_cast<uint8_t>(k);
    glueCount = 0;
    // i rises by at most one per k, which suffices because consecutive classes differ by at most 4
    // units; e.g. k = 4 (5 units) gives index 4 (6 units).
    for (k = 0, i = 0; k < 128; ++k) {
        i += indexToUnits[i] < k + 1;
        unitsToIndex[k] = static_cast<uint8_t>(i);
    }
    // Behind the heap nothing counts as a free block.
    std::memset(base + hiUnit, 0, 2 * kUnitSize);
}

// Keeps the first newIndex-class units at p and files the rest: if the remainder is not a class
// size, first a piece of the class just below it, then what is left. Example 128 to 6 units: diff
// 122 becomes 120 units then 2 units.
void PpmModel::Impl::splitBlock(uint32_t p, unsigned oldIndex, unsigned newIndex) {
    unsigned diff = indexToUnits[oldIndex] - indexToUnits[newIndex];
    p += unitsToBytes(indexToUnits[newIndex]);
    unsigned i = unitsToIndex[diff - 1];
    if (indexToUnits[i] != diff) {
        insertNode(p, --i);
        p += unitsToBytes(indexToUnits[i]);
        diff -= indexToUnits[i];
    }
    insertNode(p, unitsToIndex[diff - 1]);
}

void PpmModel::Impl::glueFreeBlocks() {
    // A ring of every free block through the sentinel at offset 0, newest first.
    Block* head = at<Block>(0);
    // The sentinel at offset 0 is the ring's head, so a next or prev of 0 means the ring's end.
    head->next = head->prev = 0;
    // Clearing the first byte of the unused gap keeps its stamp from reading 0xFFFF, so no block
    // merges into it.
    if (loUnit != hiUnit) base[loUnit] = 0;
    for (unsigned i = 0; i < kIndexes; ++i) {
        while (freeList[i]) {
            const uint32_t p = removeNode(i);
            Block* b = at<Block>(p);
            b->prev = 0;
            b->next = head->next;
            at<Block>(head->next)->prev = p;
            head->next = p;
            b->stamp = 0xFFFF;
            b->nu = indexToUnits[i];
        }
    }
    // Join each free block with the free blocks right behind it.
    for (uint32_t p = head->next; p != 0; p = at<Block>(p)->next) {
        Block* b = at<Block>(p);
        for (;;) {
            const uint32_t q = p + unitsToBytes(b->nu);
            Block* n = at<Block>(q);
            if (n->stamp != 0xFFFF || unsigned{b->nu} + n->nu >= 0x10000) break;
            at<Block>(n->prev)->next = n->next;
            at<Block>(n->next)->prev = n->prev;
            b->nu = static_cast<uint16_t>(b->nu + n->nu);
        }
    }
    // Back into the free lists, in pieces of at most 128 units.
    while (head->next != 0) {
        uint32_t p = head->next;
        Block* b = at<Block>(p);
        at<Block>(b->prev)->next = b->next;
        at<Block>(b->next)->prev = b->prev;
        unsigned sz = b->nu;
        for (; sz > 128; sz -= 128, p += unitsToBytes(128)) insertNode(p, kIndexes - 1);
        unsigned i = unitsToIndex[sz - 1];
        if (indexToUnits[i] != sz) {
            const unsigned k = sz - indexToUnits[--i];
            insertNode(p + unitsToBytes(sz - k), k - 1);
        }
        insertNode(p, i);
    }
}

// Tries gluing once per 255 misses, then splits a block from a larger list, then takes units from
// the top of the text area; 0 means memory is exhausted and the caller restarts the model.
uint32_t PpmModel::Impl::allocUnitsRare(unsigned index) {
    if (glueCount == 0) {
        glueCount = 255;
        glueFreeBlocks();
        if (freeList[index]) return removeNode(index);
    }
    unsigned i = index;
    do {
        if (++i == kIndexes) {
            --glueCount;
            const uint32_t bytes = unitsToBytes(indexToUnits[index]);
            // Units may be taken from text only while more than the request stays between text and
            // unitsStart.
            if (unitsStart - text > bytes) {
                unitsStart -= bytes;
                return unitsStart;
            }
            return 0;
        }
    } while (!freeList[i]);
    const uint32_t p = removeNode(i);
    splitBlock(p, i, index);
    return p;
}

// Rounds nu up to its class, then tries the exact free list, then the gap from loUnit up to
// hiUnit, then allocUnitsRare.
uint32_t PpmModel::Impl::allocUnits(unsigned nu) {
    const unsigned index = unitsToIndex[nu - 1];
    if (freeList[index]) return removeNode(index);
    const uint32_t p = loUnit;
    const uint32_t bytes = unitsToBytes(indexToUnits[index]);
    if (hiUnit - loUnit >= bytes) {
        loUnit += bytes;
        return p;
    }
    return allocUnitsRare(index);
}

// Contexts come one unit at a time from the top of the gap, hiUnit moving down toward loUnit.
uint32_t PpmModel::Impl::allocContext() {
    if (hiUnit != loUnit) return hiUnit -= kUnitSize;
    if (freeList[0]) return removeNode(0);
    return allocUnitsRare(0);
}

// Makes room for one more unit; if oldNu + 1 still fits the same class the block stays put.
// Example oldNu 5 (class of 6): in place; oldNu 4: moved to a 6-unit block. Returns 0 on failure,
// old untouched.
uint32_t PpmModel::Impl::expandUnits(uint32_t old, unsigned oldNu) {
    const unsigned i0 = unitsToIndex[oldNu - 1], i1 = unitsToIndex[oldNu];
    if (i0 == i1) return old;
    const uint32_t p = allocUnits(oldNu + 1);
    if (p) {
        std::memmove(base + p, base + old, unitsToBytes(oldNu));
        insertNode(old, i0);
    }
    return p;
}

// Moves to a free block of the smaller class when one exists, otherwise keeps the front of the old
// block and frees its tail.
uint32_t PpmModel::Impl::shrinkUnits(uint32_t old, unsigned oldNu, unsigned newNu) {
    const unsigned i0 = unitsToIndex[oldNu - 1], i1 = unitsToIndex[newNu - 1];
    if (i0 == i1) return old;
    if (freeList[i1]) {
        const uint32_t p = removeNode(i1);
        std::memmove(base + p, base + old, unitsToBytes(newNu));
        insertNode(old, i0);
        return p;
    }
    splitBlock(old, i0, i1);
    return old;
}

// Starts over with one root context holding all 256 symbols at frequency 1 (summFreq 257), with
// fresh allocator, masks and escape statistics.
void PpmModel::Impl::restartModel() {
    std::memset(charMask, 0, sizeof charMask);
    initAllocator();
    // Example: maxOrder 6 gives -7; maxOrder 16 gives -13.
    initRl = -static_cast<int>(maxOrder < 12 ? maxOrder : 12) - 1;
    minContext = maxContext = allocContext();
    Context* c = ctx(minContext);
    c->suffix = 0;
    orderFall = maxOrder;
    c->numStats = 256;
    c->summFreq = 257;
    // 256 states of 6 bytes need 128 units; foundState must be non-zero here, since decodeSymbol1
    // refuses an escape with foundState 0.
    c->stats = foundState = allocUnits(256 / 2);
    State* s = stats(c);
    runLength = initRl;
    prevSuccess = 0;
    for (unsigned i = 0; i < 256; ++i) {
        s[i].symbol = static_cast<uint8_t>(i);
        s[i].freq = 1;
        s[i].successor = 0;
    }
    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k)
            for (unsigned m = 0; m < 64; m += 8) binSumm[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    for (unsigned i = 0; i < 25; ++i)
        for (unsigned k = 0; k < 16; ++k) see2[i][k].init(5 * i + 10);
}

void PpmModel::Impl::startModel(unsigned order) {
    escCount = 1;
    maxOrder = order;
    restartModel();
    // By the suffix's numStats: 1 gives 0, 2 gives 2, 3-11 give 4, 12 or more give 6.
    ns2BsIndex[0] = 2 * 0;
    ns2BsIndex[1] = 2 * 1;
    std::memset(ns2BsIndex + 2, 2 * 2, 9);
    std::memset(ns2BsIndex + 11, 2 * 3, 256 - 11);
    // ns2Index is 0, 1, 2, then each next value repeats one time more (3 once, 4 twice, 5 three
    // times), ending at 24 for index 255, which fits see2's 25 rows.
    unsigned i = 0;
    for (; i < 3; ++i) ns2Index[i] = static_cast<uint8_t>(i);
    for (unsigned m = i, k = 1, step = 1; i < 256; ++i) {
        ns2Index[i] = static_cast<uint8_t>(m);
        if (!--step) {
            step = ++k;
            ++m;
        }
    }
    // Symbols from 0x40 up set 0x08, which lands in bit 3 of a See2 column or binSumm column.
    std::memset(hb2Flag, 0, 0x40);
    std::memset(hb2Flag + 0x40, 0x08, 0x100 - 0x40);
    // A shift of kPeriodBits makes update() leave dummySee2 unchanged.
    dummySee2.shift = kPeriodBits;
    dummySee2.summ = 0;
    dummySee2.count = 0;
    started = true;
}

// Moves the found state to the front, halves every frequency, re-sorts in descending order, drops
// states that fell to zero and recomputes summFreq with a halved escape share.
void PpmModel::Impl::rescale() {
    Context* mc = ctx(minContext);
    const unsigned oldNs = mc->numStats;
    int i = mc->numStats - 1;
    State* first = stats(mc);
    State* p = st(foundState);
    for (; p != first; --p) std::swap(p[0], p[-1]);
    first->freq = static_cast<uint8_t>(first->freq + 4);
    mc->summFreq = static_cast<uint16_t>(mc->summFreq + 4);
    int escFreq = mc->summFreq - p->freq;
    // With adder 1, freq 5 becomes 3 and freq 1 stays 1; with adder 0 freq 1 becomes 0 and the
    // state is dropped below.
    const int adder = orderFall != 0;
    p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
    mc->summFreq = p->freq;
    do {
        ++p;
        escFreq -= p->freq;
        p->freq = static_cast<uint8_t>((p->freq + adder) >> 1);
        mc->summFreq = static_cast<uint16_t>(mc->summFreq + p->freq);
        if (p[0].freq > p[-1].freq) {
            State* p1 = p;
            const State tmp = *p1;
            do p1[0] = p1[-1];
            while (--p1 != first && tmp.freq > p1[-1].freq);
            *p1 = tmp;
        }
    } while (--i);
    // The list is sorted descending, so zero-frequency states sit at the tail; i counts them.
    if (p->freq == 0) {
        do ++i;
        while ((--p)->freq == 0);
        escFreq += i;
        mc->numStats = static_cast<uint16_t>(mc->numStats - i);
        // One survivor turns the context into a one-state context; its freq halves (rounding up)
        // as escFreq halves. Example freq 40, escFreq 6: 20 then 10, escFreq 3 then 1.
        if (mc->numStats == 1) {
            State tmp = *first;
            do {
                tmp.freq = static_cast<uint8_t>(tmp.freq - (tmp.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            freeUnits(mc->stats, (oldNs + 1) >> 1);
            *oneState(mc) = tmp;
            foundState = offsetOf(oneState(mc));
            return;
        }
    }
    escFreq -= escFreq >> 1;
    mc->summFreq = static_cast<uint16_t>(mc->summFreq + escFreq);
    // Two states per unit, so the array needs (n + 1) / 2 units.
    const unsigned n0 = (oldNs + 1) >> 1, n1 = (mc->numStats + 1u) >> 1;
    if (n0 != n1) mc->stats = shrinkUnits(mc->stats, n0, n1);
    foundState = mc->stats;
}

// Walks the suffixes collecting states for the current symbol whose successor still points at the
// same text position, stops at the first real context, then builds one-state contexts for the
// symbol that followed in the text and links the collected states to them; 0 tells the caller to
// restart.
uint32_t PpmModel::Impl::createSuccessors(bool skip, State* p1) {
    uint32_t pc = minContext;
    const uint32_t upBranch = st(foundState)->successor;
    State* ps[kMaxOrder];
    unsigned count = 0;
    State* p = nullptr;
    const uint8_t symbol = st(foundState)->symbol;
    if (!skip) {
        ps[count++] = st(foundState);
        // The root has no suffix, so only the found state is linked.
        if (!ctx(pc)->suffix) goto noLoop;
    }
    // updateModel has already found the symbol in the suffix; p1 saves that search.
    if (p1) {
        p = p1;
        pc = ctx(pc)->suffix;
        goto loopEntry;
    }
    do {
        pc = ctx(pc)->suffix;
        if (ctx(pc)->numStats != 1) {
            p = stats(ctx(pc));
            while (p->symbol != symbol) ++p;
        } else {
            p = oneState(ctx(pc));
        }
    loopEntry:
        if (p->successor != upBranch) {
            pc = p->successor;
            break;
        }
        if (count >= kMaxOrder) return 0;
        ps[count++] = p;
    } while (ctx(pc)->suffix);
noLoop:
    if (count == 0) return pc;
    // base[upBranch] must lie inside the heap.
    if (upBranch == 0 || upBranch >= heapEnd) return 0;
    State up;
    // The symbol that followed in the text, with a successor pointing one text position further.
    up.symbol = base[upBranch];
    up.successor = upBranch + 1;
    Context* c = ctx(pc);
    if (c->numStats != 1) {
        if (pc <= text) return 0;
        p = stats(c);
        while (p->symbol != up.symbol) ++p;
        // Example cf 3, s0 10: 2 * 3 <= 10, so freq 1 + (15 > 10) = 2. Example cf 10, s0 4: freq 1
        // + 31 / 8 = 4.
        const unsigned cf = p->freq - 1u;
        const unsigned s0 = c->summFreq - c->numStats - cf;
        up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    } else {
        up.freq = oneState(c)->freq;
    }
    // ps is unwound from its last entry, so each new context takes the previous one as suffix and
    // the last one built is the longest.
    do {
        const uint32_t child = allocContext();
        if (!child) return 0;
        Context* cc = ctx(child);
        cc->numStats = 1;
        *oneState(cc) = up;
        cc->suffix = pc;
        ps[--count]->successor = child;
        pc = child;
    } while (count);
    return pc;
}

// After a symbol is found: raises its frequency in the suffix context, then either follows or
// builds successors at full order, or appends the symbol to text and adds it to every context from
// maxContext down to minContext.
void PpmModel::Impl::updateModel() {
    const State fs = *st(foundState);
    State* p = nullptr;
    uint32_t successor;
    unsigned ns1, ns, cf, sf, s0;
    Context* mc = ctx(minContext);
    if (fs.freq < kMaxFreq / 4 && mc->suffix) {
        Context* pc = ctx(mc->suffix);
        if (pc->numStats != 1) {
            p = stats(pc);
            if (p->symbol != fs.symbol) {
                do ++p;
                while (p->symbol != fs.symbol);
                // A swap keeps the suffix's states in descending order.
                if (p[0].freq >= p[-1].freq) {
                    std::swap(p[0], p[-1]);
                    --p;
                }
            }
            if (p->freq < kMaxFreq - 9) {
                p->freq = static_cast<uint8_t>(p->freq + 2);
                pc->summFreq = static_cast<uint16_t>(pc->summFreq + 2);
            }
        } else {
            p = oneState(pc);
            // A single state's frequency grows by 1 up to 32.
            p->freq = static_cast<uint8_t>(p->freq + (p->freq < 32));
        }
    }
    // At full order nothing goes to text; the successor chain is built from the current state.
    if (!orderFall) {
        minContext = maxContext = st(foundState)->successor = createSuccessors(true, p);
        if (!minContext) goto restart;
        return;
    }
    base[text++] = fs.symbol;
    successor = text;
    // Text reaching the unit area leaves no room, so the model restarts.
    if (text >= unitsStart) goto restart;
    {
        State f = fs;
        if (f.successor) {
            // A successor at or below text is a text position, not yet a context.
            if (f.successor <= text) {
                f.successor = createSuccessors(false, p);
                if (!f.successor) goto restart;
            }
            if (!--orderFall) {
                successor = f.successor;
                // The text byte just written is taken back when the contexts being extended
                // differ.
                text -= (maxContext != minContext);
            }
        } else {
            // The found state points into text, and the new states lead back to minContext.
            st(foundState)->successor = successor;
            f.successor = minContext;
        }
        mc = ctx(minContext);
        ns = mc->numStats;
        // The weight of minContext's other symbols beyond their base of 1 each.
        s0 = mc->summFreq - ns - (f.freq - 1u);
        for (uint32_t pco = maxContext; pco != minContext; pco = ctx(pco)->suffix) {
            Context* pc = ctx(pco);
            if ((ns1 = pc->numStats) != 1) {
                // An even count means the stats units are full; an odd one has a free half unit.
                if ((ns1 & 1) == 0) {
                    pc->stats = expandUnits(pc->stats, ns1 >> 1);
                    if (!pc->stats) goto restart;
                }
                // Example ns1 2, ns 10, summFreq 16: +1 since 4 < 10, and +2 since 8 <= 10 and 16
                // <= 16, so +3.
                pc->summFreq = static_cast<uint16_t>(pc->summFreq + (2 * ns1 < ns) +
                                                     2 * ((4 * ns1 <= ns) & (pc->summFreq <= 8 * ns1)));
            } else {
                // A one-state context gets a real stats array; its state's freq doubles below 30,
                // else becomes 120.
                const uint32_t q = allocUnits(1);
                if (!q) goto restart;
                p = st(q);
                *p = *oneState(pc);
                pc->stats = q;
                if (p->freq < kMaxFreq / 4 - 1) p->freq = static_cast<uint8_t>(p->freq * 2);
                else p->freq = kMaxFreq - 4;
                pc->summFreq = static_cast<uint16_t>(p->freq + initEsc + (ns > 3));
            }
            // Example f.freq 2, summFreq 10, s0 20: cf = 64, sf = 30; 64 < 180 gives cf = 1 + 1 +
            // 0 = 2 and summFreq + 3.
            cf = 2 * f.freq * (pc->summFreq + 6u);
            sf = s0 + pc->summFreq;
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                pc->summFreq = static_cast<uint16_t>(pc->summFreq + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                pc->summFreq = static_cast<uint16_t>(pc->summFreq + cf);
            }
            p = stats(pc) + ns1;
            p->successor = successor;
            p->symbol = f.symbol;
            p->freq = static_cast<uint8_t>(cf);
            pc->numStats = static_cast<uint16_t>(++ns1);
        }
        maxContext = minContext = f.successor;
        return;
    }
// Allocation failures and exhausted text arrive here; escCount 0 makes decodeChar clear the mask.
restart:
    restartModel();
    escCount = 0;
}

// A one-state context: bs / 16384 is the chance its symbol comes next.
bool PpmModel::Impl::decodeBinSymbol() {
    Context* mc = ctx(minContext);
    State* rs = oneState(mc);
    if (rs->freq == 0) return false;
    hiBitsFlag = hb2Flag[st(foundState)->symbol];
    uint16_t& bs = binSumm[rs->freq - 1][prevSuccess + ns2BsIndex[ctx(mc->suffix)->numStats - 1] + hiBitsFlag +
                                         2 * hb2Flag[rs->symbol] + ((runLength >> 26) & 0x20)];
    if (currentShiftCount(kTotBits) < bs) {
        foundState = offsetOf(rs);
        rs->freq = static_cast<uint8_t>(rs->freq + (rs->freq < 128));
        lowCount = 0;
        highCount = bs;
        // Example bs 8594: (8626 >> 7) = 67, so bs rises by 128 - 67 = 61 to 8655.
        bs = static_cast<uint16_t>(bs + kInterval - ((bs + 32) >> 7));
        prevSuccess = 1;
        ++runLength;
    } else {
        lowCount = bs;
        bs = static_cast<uint16_t>(bs - ((bs + 32) >> 7));
        highCount = kBinScale;
        initEsc = kExpEscape[bs >> 10];
        numMasked = 1;
        // Masks the single symbol so the suffix contexts skip it after the escape.
        charMask[rs->symbol] = escCount;
        prevSuccess = 0;
        foundState = 0;
    }
    return true;
}

// Called when a symbol other than the first was found in decodeSymbol1; one swap keeps the list
// descending.
void PpmModel::Impl::update1(State* p) {
    Context* mc = ctx(minContext);
    foundState = offsetOf(p);
    p->freq = static_cast<uint8_t>(p->freq + 4);
    mc->summFreq = static_cast<uint16_t>(mc->summFreq + 4);
    if (p[0].freq > p[-1].freq) {
        std::swap(p[0], p[-1]);
        foundState = offsetOf(--p);
        if (p->freq > kMaxFreq) rescale();
    }
}

// Finds the symbol by summing frequencies until they pass count; if the sum of all stays below
// scale, it is an escape and every symbol of the context is masked.
bool PpmModel::Impl::decodeSymbol1() {
    Context* mc = ctx(minContext);
    scale = mc->summFreq;
    State* p = stats(mc);
    uint32_t count;
    if (!currentCount(&count) || count >= scale) return false;
    unsigned hiCnt = p->freq;
    if (count < hiCnt) {
        highCount = hiCnt;
        // The first symbol counts as a success when it holds more than half the scale.
        prevSuccess = 2 * hiCnt > scale;
        runLength += static_cast<int>(prevSuccess);
        foundState = offsetOf(p);
        hiCnt += 4;
        p->freq = static_cast<uint8_t>(hiCnt);
        mc->summFreq = static_cast<uint16_t>(mc->summFreq + 4);
        if (hiCnt > kMaxFreq) rescale();
        lowCount = 0;
        return true;
    }
    // foundState still names the previous symbol here, which the escape path below reads for
    // hb2Flag.
    if (!foundState) return false;
    prevSuccess = 0;
    unsigned i = mc->numStats - 1u;
    while ((hiCnt += (++p)->freq) <= count) {
        if (--i == 0) {
            hiBitsFlag = hb2Flag[st(foundState)->symbol];
            lowCount = hiCnt;
            charMask[p->symbol] = escCount;
            i = (numMasked = mc->numStats) - 1u;
            foundState = 0;
            do charMask[(--p)->symbol] = escCount;
            while (--i);
            highCount = scale;
            return true;
        }
    }
    highCount = hiCnt;
    lowCount = hiCnt - p->freq;
    update1(p);
    return true;
}

// Picks a See2 cell by the number of unmasked symbols (diff) and context traits; a full 256-symbol
// context uses scale 1 and the dummy.
See2* PpmModel::Impl::makeEscFreq2(unsigned diff) {
    Context* mc = ctx(minContext);
    if (mc->numStats != 256) {
        const int wider = static_cast<int>(ctx(mc->suffix)->numStats) - mc->numStats;
        See2* s = see2[ns2Index[diff - 1]] + (static_cast<int>(diff) < wider) +
                  2 * (mc->summFreq < 11u * mc->numStats) + 4 * (numMasked > diff) + hiBitsFlag;
        scale = s->mean();
        return s;
    }
    scale = 1;
    return &dummySee2;
}

// After an escape: escCount + 1 unmasks all symbols and runLength starts over.
void PpmModel::Impl::update2(State* p) {
    Context* mc = ctx(minContext);
    foundState = offsetOf(p);
    p->freq = static_cast<uint8_t>(p->freq + 4);
    mc->summFreq = static_cast<uint16_t>(mc->summFreq + 4);
    if (p->freq > kMaxFreq) rescale();
    ++escCount;
    runLength = initRl;
}

// Decodes among the unmasked symbols in order, with See2's estimate as the escape share; a further
// escape masks them too.
bool PpmModel::Impl::decodeSymbol2() {
    Context* mc = ctx(minContext);
    unsigned i = mc->numStats - numMasked;
    if (i == 0 || mc->numStats > 256) return false;
    See2* s = makeEscFreq2(i);
    State* ps[256];
    unsigned n = 0;
    State* p = stats(mc) - 1;
    unsigned hiCnt = 0;
    do {
        do ++p;
        while (charMask[p->symbol] == escCount);
        hiCnt += p->freq;
        // ps holds at most 256 states.
        if (n >= 256) return false;
        ps[n++] = p;
    } while (--i);
    scale += hiCnt;
    uint32_t count;
    if (!currentCount(&count) || count >= scale) return false;
    unsigned k = 0;
    p = ps[0];
    if (count < hiCnt) {
        hiCnt = 0;
        while ((hiCnt += p->freq) <= count) {
            if (++k >= n) return false;
            p = ps[k];
        }
        highCount = hiCnt;
        lowCount = hiCnt - p->freq;
        s->update();
        update2(p);
    } else {
        lowCount = hiCnt;
        highCount = scale;
        for (unsigned j = 0; j < n; ++j) charMask[ps[j]->symbol] = escCount;
        // An escape feeds the whole scale back into the See2 estimate.
        s->summ = static_cast<uint16_t>(s->summ + scale);
        numMasked = mc->numStats;
    }
    return true;
}

// Decodes one byte: tries minContext, then on each escape moves to the first suffix that still has
// an unmasked symbol; returns -1 on damaged data.
int PpmModel::Impl::decodeChar() {
    if (!started || !validContext(minContext)) return -1;
    Context* mc = ctx(minContext);
    if (mc->numStats != 1) {
        // The stats array must lie above text and inside the heap.
        if (mc->stats <= text || mc->stats > heapEnd) return -1;
        if (!decodeSymbol1()) return -1;
    } else {
        if (!validContext(mc->suffix) || !foundState || !decodeBinSymbol()) return -1;
    }
    decode();
    while (!foundState) {
        if (!normalize()) return -1;
        do {
            ++orderFall;
            minContext = ctx(minContext)->suffix;
            if (!validContext(minContext)) return -1;
        } while (ctx(minContext)->numStats == numMasked);
        if (!decodeSymbol2()) return -1;
        decode();
    }
    const State* fs = st(foundState);
    const int symbol = fs->symbol;
    // At full order with a real successor the model moves on without updating.
    if (!orderFall && fs->successor > text) {
        minContext = maxContext = fs->successor;
    } else {
        updateModel();
        if (escCount == 0) clearMask();
    }
    return normalize() ? symbol : -1;
}

PpmModel::PpmModel() : impl_(std::make_unique<Impl>()) {}
PpmModel::~PpmModel() = default;

// Reads the flags byte: 0x20 requests a new model and is followed by a size byte (megabytes - 1),
// 0x40 by the escape byte, then 4 bytes of code.
bool PpmModel::startBlock(BitInput& in, int* escChar) {
    Impl& m = *impl_;
    m.in = &in;
    unsigned order = in.byte();
    const bool reset = order & 0x20;
    unsigned megabytes = 0;
    if (reset) megabytes = in.byte() + 1u;
    else if (!m.started) return false;
    if (order & 0x40) *escChar = in.byte();
    // The coder restarts each block; the model carries over unless reset.
    m.low = m.code = 0;
    m.range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) m.code = (m.code << 8) | in.byte();
    if (reset) {
        order = (order & 0x1F) + 1;
        // Example low bits 0x1F: order 32 becomes 16 + 16 * 3 = 64; order 17 becomes 19.
        if (order > 16) order = 16 + (order - 16) * 3;
        // Cleared first, so a failed allocation leaves no model for decodeChar.
        m.started = false;
        if (order == 1 || !m.allocate(megabytes)) return false;
        m.startModel(order);
    }
    return m.validContext(m.minContext);
}

// The next block must then carry a reset.
void PpmModel::forget() { impl_->started = false; }

// The input is rebound on every call, since the model only keeps a pointer to it.
int PpmModel::decodeChar(BitInput& in) {
    impl_->in = &in;
    return impl_->decodeChar();
}

}  // namespace norvane::engine::rar
