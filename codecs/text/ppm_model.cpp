// The text model and its coding loop. Memory is one block of 12-byte units addressed by 32-bit
// offsets: a context takes one unit (a single symbol lives inside it), larger symbol lists take
// units from a few size classes with a free list each. A symbol's successor is either the context
// that follows it or, with the top bit set, the history position after its last occurrence, from
// which that context is built once the symbol is seen there again.
//
// Three kinds of binary decision carry most of the information: whether a deterministic context
// predicts right, and whether a context with several symbols (first tried, or after others were
// excluded) must escape. Each is estimated twice from adaptive tables with different features and
// once from the counts, and a small mixer per kind of situation weighs the three.
#include "codecs/text/ppm_model.h"

#include "codecs/support/logistic.h"
#include "codecs/support/range_coder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane::text {
using codec::RangeDecoder;
using codec::RangeEncoder;
using codec::Mixer;
using codec::stretch;
namespace {

constexpr uint32_t kUnit = 12;
constexpr uint32_t kRawFlag = 0x80000000u;
constexpr int kHitStep = 4;      // a symbol's count in a multi-symbol context grows by this
constexpr int kMaxCount = 124;   // ... and all counts are halved once one passes this
constexpr int kNewCount = 4;     // count of a symbol a context learns after escaping
constexpr int kMaxBinCount = 200;
constexpr int kParentBoost = 1;  // the parent context also learns a rare symbol a little
constexpr int kParentBoostBelow = 31;
// How many levels of parent contexts a new context may build from the history at once; deeper
// ones are linked to the nearest existing context instead (bounds memory in long repeats).
constexpr int kBuildDepth = 2;

#pragma pack(push, 1)
struct Sym {
    uint8_t symbol;
    uint8_t count;
    uint32_t successor;
};
struct ListHeader {
    uint16_t total;  // sum of the counts
    uint32_t list;   // offset of the symbol list
};
struct Ctx {
    uint8_t lastIndex;  // symbols - 1
    uint8_t order;
    union {
        ListHeader many;  // two or more symbols
        Sym one;          // exactly one
    };
    uint32_t suffix;
};
#pragma pack(pop)
static_assert(sizeof(Sym) == 6 && sizeof(Ctx) == kUnit);

// Symbol lists come in these sizes (units; two symbols per unit).
constexpr uint8_t kClassUnits[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 112, 128};
constexpr int kClasses = sizeof kClassUnits;

constexpr int kRows = 17;        // deterministic-context count buckets
constexpr int kListBuckets = 11; // symbol-count buckets
constexpr int kOrderBuckets = 8;

struct Tables {
    uint8_t classOfLength[257];  // smallest class holding n symbols
    uint16_t rate[256];          // adaptation rate of an estimate seen n times, in 1/65536
    uint8_t countRow[256];       // a deterministic context's count -> row
    uint8_t listBucket[257];     // number of symbols -> bucket
    uint8_t orderBucket[kMaxOrder + 2];
    constexpr Tables() : classOfLength{}, rate{}, countRow{}, listBucket{}, orderBucket{} {
        int cls = 0;
        for (int n = 0; n <= 256; ++n) {
            while (kClassUnits[cls] * 2 < n) ++cls;
            classOfLength[n] = uint8_t(cls);
        }
        for (int n = 0; n < 256; ++n) rate[n] = uint16_t(655360 / (10 * n + 16));
        constexpr int rowEdges[kRows] = {1, 2, 3, 4, 5, 6, 8, 10, 13, 17, 22, 30, 42, 60, 90, 140, 256};
        for (int f = 0, row = 0; f < 256; ++f) {
            while (f > rowEdges[row]) ++row;
            countRow[f] = uint8_t(row);
        }
        constexpr int listEdges[kListBuckets] = {1, 2, 3, 4, 6, 9, 14, 22, 40, 90, 256};
        for (int n = 0, b = 0; n <= 256; ++n) {
            while (n > listEdges[b]) ++b;
            listBucket[n] = uint8_t(b);
        }
        for (int o = 0; o <= kMaxOrder + 1; ++o)
            orderBucket[o] = uint8_t(o < 2 ? 0 : o < 3 ? 1 : o < 4 ? 2 : o < 5 ? 3 : o < 7 ? 4 : o < 10 ? 5 : o < 16 ? 6 : 7);
    }
};
constexpr Tables kT;

// An adaptive probability of a binary event, in 1/65536, learning fast at first.
struct Estimate {
    uint16_t p = 32768;
    uint8_t seen = 0;
    int stretched() const { return stretch(p >> 4); }
    void update(int bit) {
        const int target = bit ? 65535 : 0;
        p = uint16_t(int(p) + int((int64_t(target - int(p)) * kT.rate[seen]) >> 16));
        if (seen < 255) ++seen;
    }
};

// One binary decision: two table estimates and a count-based one, mixed.
struct Decision {
    Estimate* a;
    Estimate* b;
    Mixer<4>* mixer;
    int in[4];
    uint32_t p16;  // the mixed probability of a 1, for the range coder

    Decision(Estimate& ea, Estimate& eb, int countStretch, Mixer<4>& m) : a(&ea), b(&eb), mixer(&m) {
        in[0] = ea.stretched();
        in[1] = eb.stretched();
        in[2] = countStretch;
        in[3] = 256;
        p16 = uint32_t(std::clamp(m.mix(in), 1, 4095)) << 4;
    }
    void learn(int bit) {
        a->update(bit);
        b->update(bit);
        mixer->update(in, bit);
    }
};

// Log-odds of n successes against one failure, the estimate a count alone gives.
int countStretch(uint32_t num, uint32_t den) {
    // A 32-bit division gives the same quotient whenever the shifted count fits (always, here).
    const uint32_t divisor = den + 1;
    const uint64_t q = num < (1u << 20) ? (num << 12) / divisor : (uint64_t(num) << 12) / divisor;
    return stretch(int(std::clamp<uint64_t>(q, 1, 4095)));
}

// countStretch of a deterministic context's count, looked up.
struct BinaryCountStretch {
    int16_t value[256];
    BinaryCountStretch() {
        for (int n = 0; n < 256; ++n) value[n] = int16_t(countStretch(10 * n + 4, 10 * n + 14 - 1));
    }
};

const BinaryCountStretch kBinaryCountStretch;

// A context and the offset of one symbol's entry in it.
struct Holder {
    uint32_t context;
    uint32_t entry;
};

class Model {
public:
    Model(const PpmParams& params, const uint8_t* text) : maxOrder_(params.maxOrder), text_(text) {
        units_ = uint32_t(params.memoryBytes / kUnit);
        memory_.reset(new (std::nothrow) uint8_t[size_t(units_) * kUnit + kUnit]);
        initEstimates();
        if (memory_) restart();
    }
    bool ready() const { return memory_ != nullptr; }

    // Codes the symbol at history position pos: the encoder reads it from the history, the
    // decoder returns it and stores it there. -1: the data is damaged.
    template <class Coder, bool kDecode>
    int code(Coder& rc, size_t pos);

private:
    Ctx* ctx(uint32_t off) { return reinterpret_cast<Ctx*>(memory_.get() + off); }
    Sym* sym(uint32_t off) { return reinterpret_cast<Sym*>(memory_.get() + off); }
    Sym* listOf(Ctx* c) { return sym(c->many.list); }

    void restart();
    void initEstimates();
    uint32_t allocate(int cls);
    void release(uint32_t off, int cls);

    uint32_t find(uint32_t c, uint8_t symbol);
    Holder nearestHolding(uint32_t c, uint8_t symbol);
    uint32_t existingSuccessor(Holder h, uint8_t symbol);
    uint32_t successorFor(uint32_t x, uint32_t symOff, uint8_t symbol, int depth);
    void addSymbol(uint32_t x, uint8_t symbol);
    void update(uint32_t found, uint32_t symOff, uint8_t symbol);
    void rescale(Ctx* c);

    Decision binaryDecision(Ctx* c);
    Decision escapeDecision(Ctx* c, int n, int unmasked, uint32_t unmaskedTotal, bool anyMasked);

    const int maxOrder_;
    const uint8_t* text_;
    std::unique_ptr<uint8_t[]> memory_;
    uint32_t units_ = 0;
    uint32_t top_ = 0;  // next free byte offset
    uint32_t freeList_[kClasses] = {};
    bool full_ = false;

    uint32_t root_ = 0;
    uint32_t maxCtx_ = 0;
    size_t pos_ = 0;
    int prevSuccess_ = 0;
    int run_ = 0;  // symbols in a row found in the first context tried, a deterministic one

    uint32_t stamp_ = 0;
    uint32_t maskStamp_[256] = {};
    uint32_t escaped_[kMaxOrder + 2] = {};
    int escapedCount_ = 0;

    Estimate binary_[kRows * 6 * kOrderBuckets * 2 * 3 * 3];
    Estimate binaryB_[16 * kRows * 4];
    Estimate first_[kListBuckets * 8 * 4 * 2];
    Estimate firstB_[33 * kOrderBuckets * 2];
    Estimate masked_[8 * 7 * 4 * 5];
    Estimate maskedB_[33 * 9 * 2];
    Mixer<4> binaryMix_[kOrderBuckets * kRows];
    Mixer<4> firstMix_[kOrderBuckets * kListBuckets];
    Mixer<4> maskedMix_[kOrderBuckets * 8];
};

void Model::initEstimates() {
    static constexpr int kRowCount[kRows] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 15, 20, 26, 36, 51, 75, 115, 200};
    constexpr int kPerRow = 6 * kOrderBuckets * 2 * 3 * 3;
    for (int row = 0; row < kRows; ++row) {
        const int f = kRowCount[row];
        const uint16_t p = uint16_t(65536 * (10 * f + 4) / (10 * f + 14));
        for (int i = 0; i < kPerRow; ++i) binary_[row * kPerRow + i].p = p;
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k) binaryB_[(i * kRows + row) * 4 + k].p = p;
    }
    for (Estimate& e : first_) e.p = 65536 / 6;
    for (Estimate& e : firstB_) e.p = 65536 / 6;
    for (Estimate& e : masked_) e.p = 65536 / 3;
    for (Estimate& e : maskedB_) e.p = 65536 / 3;
}

void Model::restart() {
    top_ = kUnit;  // offset 0 means "none"
    std::fill(std::begin(freeList_), std::end(freeList_), 0);
    full_ = false;
    root_ = allocate(0);
    const uint32_t list = allocate(kT.classOfLength[256]);
    Ctx* r = ctx(root_);
    r->lastIndex = 255;
    r->order = 0;
    r->suffix = 0;
    r->many.list = list;
    r->many.total = 256;
    Sym* s = sym(list);
    for (int i = 0; i < 256; ++i) s[i] = Sym{uint8_t(i), 1, 0};
    maxCtx_ = root_;
    run_ = 0;
    prevSuccess_ = 0;
}

uint32_t Model::allocate(int cls) {
    if (uint32_t off = freeList_[cls]) {
        std::memcpy(&freeList_[cls], memory_.get() + off, 4);
        return off;
    }
    const uint32_t bytes = kClassUnits[cls] * kUnit;
    if (top_ + uint64_t(bytes) > uint64_t(units_) * kUnit) {
        full_ = true;
        return 0;
    }
    const uint32_t off = top_;
    top_ += bytes;
    return off;
}

void Model::release(uint32_t off, int cls) {
    std::memcpy(memory_.get() + off, &freeList_[cls], 4);
    freeList_[cls] = off;
}

// Offset of symbol's entry in context c, 0 when c does not hold it.
uint32_t Model::find(uint32_t c, uint8_t symbol) {
    Ctx* x = ctx(c);
    if (x->lastIndex == 0) return x->one.symbol == symbol ? c + 2 : 0;
    const Sym* s = listOf(x);
    const int n = x->lastIndex + 1;
    int i = 0;
#if defined(__SSE2__)
    // Eight entries (48 bytes) at a time: compare every byte, keep the bits of the symbol bytes.
    const __m128i wanted = _mm_set1_epi8(char(symbol));
    const auto* bytes = reinterpret_cast<const uint8_t*>(s);
    for (; i + 8 <= n; i += 8) {
        const uint8_t* p = bytes + size_t(i) * sizeof(Sym);
        const uint64_t equal =
            uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted)))) |
            uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), wanted)))) << 16 |
            uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), wanted)))) << 32;
        if (const uint64_t hit = equal & 0x041041041041ull)
            return x->many.list + uint32_t(i * int(sizeof(Sym)) + __builtin_ctzll(hit));
    }
#endif
    for (; i < n; ++i)
        if (s[i].symbol == symbol) return x->many.list + uint32_t(i) * sizeof(Sym);
    return 0;
}

// The nearest context at or below c (by suffix links) holding symbol; the root holds every one.
Holder Model::nearestHolding(uint32_t c, uint8_t symbol) {
    for (;;) {
        if (const uint32_t entry = find(c, symbol)) return {c, entry};
        c = ctx(c)->suffix;
    }
}

// The deepest context already built that follows symbol, looking downwards from h (a context
// and its entry for symbol).
uint32_t Model::existingSuccessor(Holder h, uint8_t symbol) {
    for (;;) {
        const uint32_t s = sym(h.entry)->successor;
        if (s != 0 && !(s & kRawFlag)) return s;
        if (h.context == root_) return root_;
        h = nearestHolding(ctx(h.context)->suffix, symbol);
    }
}

// The context that follows symbol in context x (whose entry for it is at symOff): the one
// already linked, or one built from the history when the symbol's last occurrence there is
// known, or else (remembering this occurrence) the deepest shorter context that follows it.
// 0 when memory ran out.
uint32_t Model::successorFor(uint32_t x, uint32_t symOff, uint8_t symbol, int depth) {
    const uint32_t succ = sym(symOff)->successor;
    if (succ != 0 && !(succ & kRawFlag)) return succ;
    const bool known = (succ & kRawFlag) && (succ & ~kRawFlag) <= pos_;
    if (!known) sym(symOff)->successor = kRawFlag | uint32_t(pos_ + 1);
    uint32_t parent = root_;
    if (x != root_) {
        const Holder below = nearestHolding(ctx(x)->suffix, symbol);
        parent = depth + 1 < kBuildDepth ? successorFor(below.context, below.entry, symbol, depth + 1)
                                         : existingSuccessor(below, symbol);
        if (!parent) return 0;
    }
    if (!known) return parent;

    const uint32_t at = succ & ~kRawFlag;
    const uint32_t y = allocate(0);
    if (!y) return 0;
    const uint8_t next = text_[at];
    // The new context's one symbol starts as sure as the parent is of it.
    uint8_t count = 1;
    if (const uint32_t inParent = find(parent, next)) {
        const Ctx* p = ctx(parent);
        if (p->lastIndex == 0) {
            count = uint8_t(std::min<int>(p->one.count, 24));
        } else {
            const int c = sym(inParent)->count, total = p->many.total;
            count = uint8_t(1 + (4 * c > total) + (2 * c > total) + (4 * c > 3 * total) * 2);
        }
    }
    Ctx* n = ctx(y);
    n->lastIndex = 0;
    n->order = uint8_t(ctx(x)->order + 1);
    n->suffix = parent;
    n->one.symbol = next;
    n->one.count = count;
    n->one.successor = n->order < maxOrder_ ? (kRawFlag | (at + 1)) : 0;
    sym(symOff)->successor = y;
    return y;
}

void Model::addSymbol(uint32_t x, uint8_t symbol) {
    Ctx* c = ctx(x);
    const uint32_t successor = c->order < maxOrder_ ? (kRawFlag | uint32_t(pos_ + 1)) : 0;
    if (c->lastIndex == 0) {
        const uint32_t list = allocate(0);
        if (!list) return;
        Sym old = c->one;
        old.count = uint8_t(std::min<int>(old.count * 2, kMaxCount - 4));
        Sym* s = sym(list);
        s[0] = old;
        s[1] = Sym{symbol, kNewCount, successor};
        c->lastIndex = 1;
        c->many.list = list;
        c->many.total = uint16_t(old.count + kNewCount);
        return;
    }
    const int n = c->lastIndex + 1;
    if (n == 256) return;  // only a damaged stream escapes from a full context
    const int from = kT.classOfLength[n], to = kT.classOfLength[n + 1];
    if (from != to) {
        const uint32_t list = allocate(to);
        if (!list) return;
        std::memcpy(memory_.get() + list, memory_.get() + c->many.list, size_t(n) * sizeof(Sym));
        release(c->many.list, from);
        c->many.list = list;
    }
    listOf(c)[n] = Sym{symbol, kNewCount, successor};
    c->lastIndex = uint8_t(n);
    c->many.total = uint16_t(c->many.total + kNewCount);
}

void Model::rescale(Ctx* c) {
    Sym* s = listOf(c);
    int total = 0;
    for (int i = 0; i <= c->lastIndex; ++i) {
        s[i].count = uint8_t((s[i].count + 1) >> 1);
        total += s[i].count;
    }
    c->many.total = uint16_t(total);
}

void Model::update(uint32_t found, uint32_t symOff, uint8_t symbol) {
    // The context for the next symbol: the one that follows symbol in the found context (its
    // order is one more), or, at the highest order, in the found context's parent.
    uint32_t next;
    Ctx* f = ctx(found);
    if (f->order < maxOrder_) {
        next = successorFor(found, symOff, symbol, 0);
    } else {
        const Holder below = nearestHolding(f->suffix, symbol);
        next = successorFor(below.context, below.entry, symbol, 0);
    }
    // The next symbol starts in this context: have it on its way while the counts are updated.
    __builtin_prefetch(memory_.get() + next);
    __builtin_prefetch(memory_.get() + next + kUnit - 1);

    // Every context that escaped learns the symbol.
    for (int i = 0; i < escapedCount_ && !full_; ++i) addSymbol(escaped_[i], symbol);

    f = ctx(found);
    const int foundCount = f->lastIndex == 0 ? f->one.count : sym(symOff)->count;
    if (foundCount < kParentBoostBelow && f->suffix) {
        Ctx* u = ctx(f->suffix);
        if (u->lastIndex == 0) {
            if (u->one.symbol == symbol && u->one.count < kMaxBinCount) ++u->one.count;
        } else if (const uint32_t at = find(f->suffix, symbol)) {
            Sym* t = sym(at);
            if (t->count < kMaxCount - 8) {
                t->count = uint8_t(t->count + kParentBoost);
                u->many.total = uint16_t(u->many.total + kParentBoost);
            }
        }
    }
    if (f->lastIndex == 0) {
        if (f->one.count < kMaxBinCount) ++f->one.count;
    } else {
        Sym* s = sym(symOff);
        s->count = uint8_t(s->count + kHitStep);
        f->many.total = uint16_t(f->many.total + kHitStep);
        if (s != listOf(f) && s[-1].count < s->count) {
            std::swap(s[-1], s[0]);
            --s;
        }
        if (s->count > kMaxCount) rescale(f);
    }

    if (full_ || !next) {
        restart();
        return;
    }
    maxCtx_ = next;
}

Decision Model::binaryDecision(Ctx* c) {
    const Sym& s = c->one;
    const Ctx* parent = ctx(c->suffix);
    const int row = kT.countRow[s.count];
    const int nb = std::min<int>(kT.listBucket[parent->lastIndex + 1], 5);
    const int ob = kT.orderBucket[c->order];
    const bool prevHigh = pos_ > 0 && text_[pos_ - 1] >= 0x40;
    const int letters = prevHigh ? (s.symbol >= 0x40 ? 1 : 2) : 0;
    const int run = run_ == 0 ? 0 : run_ < 4 ? 1 : 2;
    const int cls = s.symbol >= 0x60 ? 0 : s.symbol >= 0x40 ? 1 : s.symbol == 0x20 ? 2 : 3;
    return Decision(binary_[((((row * 6 + nb) * kOrderBuckets + ob) * 2 + prevSuccess_) * 3 + letters) * 3 + run],
                    binaryB_[(std::min<int>(c->order, 15) * kRows + row) * 4 + cls],
                    kBinaryCountStretch.value[s.count], binaryMix_[ob * kRows + row]);
}

Decision Model::escapeDecision(Ctx* c, int n, int unmasked, uint32_t unmaskedTotal, bool anyMasked) {
    const int ob = kT.orderBucket[c->order];
    const int o4 = std::min(ob, 3);
    const int escapeWeight = countStretch(uint32_t(unmasked) * kHitStep, unmaskedTotal + uint32_t(unmasked) * kHitStep);
    if (!anyMasked) {
        const int avg = c->many.total / n;
        const int ab = avg < 5 ? 0 : avg < 7 ? 1 : avg < 10 ? 2 : avg < 14 ? 3 : avg < 20 ? 4 : avg < 32 ? 5 : avg < 56 ? 6 : 7;
        return Decision(first_[((kT.listBucket[n] * 8 + ab) * 4 + o4) * 2 + prevSuccess_],
                        firstB_[(std::min(n, 32) * kOrderBuckets + ob) * 2 + prevSuccess_], escapeWeight,
                        firstMix_[ob * kListBuckets + kT.listBucket[n]]);
    }
    const int ub = std::min<int>(kT.listBucket[unmasked], 7);
    const int mb = std::min<int>(kT.listBucket[n - unmasked], 6);
    const uint32_t avg = unmaskedTotal / uint32_t(unmasked);
    const int ab = avg < 5 ? 0 : avg < 8 ? 1 : avg < 13 ? 2 : avg < 24 ? 3 : 4;
    return Decision(masked_[((ub * 7 + mb) * 4 + o4) * 5 + ab],
                    maskedB_[(std::min(unmasked, 32) * 9 + std::min(n - unmasked, 8)) * 2 + (c->order > 3)],
                    escapeWeight, maskedMix_[ob * 8 + ub]);
}

template <class Coder, bool kDecode>
int Model::code(Coder& rc, size_t pos) {
    pos_ = pos;
    ++stamp_;
    escapedCount_ = 0;
    bool anyMasked = false;
    int symbol = kDecode ? -1 : text_[pos];
    uint32_t x = maxCtx_;
    uint32_t foundSym = 0;
    for (;;) {
        Ctx* c = ctx(x);
        if (c->lastIndex == 0) {
            const Sym& s = c->one;
            if (maskStamp_[s.symbol] != stamp_) {
                Decision d = binaryDecision(c);
                int hit;
                if constexpr (kDecode) {
                    hit = rc.decodeBit(d.p16);
                } else {
                    hit = s.symbol == symbol;
                    rc.encodeBit(d.p16, hit);
                }
                d.learn(hit);
                if (hit) {
                    symbol = s.symbol;
                    foundSym = x + 2;
                    break;
                }
                maskStamp_[s.symbol] = stamp_;
                anyMasked = true;
            }
        } else {
            const Sym* list = listOf(c);
            const int n = c->lastIndex + 1;
            uint32_t total = c->many.total;
            int unmasked = n;
            if (anyMasked) {
                // Without branches: which symbols are masked follows no pattern a predictor learns.
                total = 0;
                unmasked = 0;
                for (int i = 0; i < n; ++i) {
                    const uint32_t live = maskStamp_[list[i].symbol] != stamp_;
                    total += live * list[i].count;
                    unmasked += int(live);
                }
            }
            if (unmasked > 0) {
                int escape = 0;
                if (x != root_) {  // the root holds every symbol
                    Decision d = escapeDecision(c, n, unmasked, total, anyMasked);
                    if constexpr (kDecode) {
                        escape = rc.decodeBit(d.p16);
                    } else {
                        escape = 1;
                        for (int i = 0; i < n; ++i)
                            if (list[i].symbol == symbol) escape = 0;
                        rc.encodeBit(d.p16, escape);
                    }
                    d.learn(escape);
                }
                if (!escape) {
                    uint32_t cum = 0;
                    int i = 0;
                    if constexpr (kDecode) {
                        const uint32_t target = rc.decodeCount(total);
                        if (target >= total) return -1;
                        // A masked symbol counts 0, which never ends the search (cum <= target).
                        if (anyMasked) {
                            for (;; ++i) {
                                const uint32_t count = maskStamp_[list[i].symbol] != stamp_ ? list[i].count : 0;
                                if (cum + count > target) break;
                                cum += count;
                            }
                        } else {
                            for (; cum + list[i].count <= target; ++i) cum += list[i].count;
                        }
                        rc.consume(cum, list[i].count);
                    } else {
                        for (;; ++i) {
                            if (list[i].symbol == symbol) break;
                            if (anyMasked && maskStamp_[list[i].symbol] == stamp_) continue;
                            cum += list[i].count;
                        }
                        rc.encode(cum, list[i].count, total);
                    }
                    symbol = list[i].symbol;
                    foundSym = c->many.list + uint32_t(i) * sizeof(Sym);
                    break;
                }
                for (int i = 0; i < n; ++i) maskStamp_[list[i].symbol] = stamp_;
                anyMasked = true;
            }
        }
        escaped_[escapedCount_++] = x;
        x = c->suffix;
        if (x == 0) return -1;  // only after damage: the root holds every symbol
    }
    const bool firstTry = escapedCount_ == 0;
    run_ = firstTry && ctx(x)->lastIndex == 0 ? std::min(run_ + 1, 255) : 0;
    prevSuccess_ = firstTry ? 1 : 0;
    if constexpr (kDecode) {
        // The decoder's history is its output; the model reads this symbol back from it.
        const_cast<uint8_t*>(text_)[pos] = uint8_t(symbol);
    }
    update(x, foundSym, uint8_t(symbol));
    return symbol;
}

}  // namespace

bool ppmEncode(const uint8_t* data, size_t size, const PpmParams& params, std::vector<uint8_t>* out,
               const Progress& progress) {
    if (!params.valid() || size > kMaxSegment) return false;
    auto model = std::make_unique<Model>(params, data);
    if (!model->ready()) return false;
    RangeEncoder rc(out);
    const size_t step = progress.step && progress.report ? progress.step : size + 1;
    for (size_t pos = 0, nextReport = step; pos < size; ++pos) {
        model->code<RangeEncoder, false>(rc, pos);
        if (pos + 1 == nextReport) {
            if (!progress.report(pos + 1)) return false;
            nextReport += step;
        }
    }
    rc.finish();
    return true;
}

bool ppmDecode(ByteFeed& in, const PpmParams& params, uint8_t* out, size_t size, const Progress& progress) {
    if (!params.valid() || size > kMaxSegment) return false;
    auto model = std::make_unique<Model>(params, out);
    if (!model->ready()) return false;
    RangeDecoder rc(in);
    const size_t step = progress.step && progress.report ? progress.step : size + 1;
    for (size_t pos = 0, nextReport = step; pos < size; ++pos) {
        if (model->code<RangeDecoder, true>(rc, pos) < 0 || rc.damaged()) return false;
        if (pos + 1 == nextReport) {
            if (!progress.report(pos + 1)) return false;
            nextReport += step;
        }
    }
    return !rc.damaged();
}

}  // namespace norvane::text
