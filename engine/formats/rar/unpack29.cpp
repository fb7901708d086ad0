// The RAR 2.9-4.x decoder: LZ blocks with four Huffman tables (main, distance, low distance
// bits, repeat length), a cache of the last four distances and a repeat of the low distance
// bits, PPMd blocks that may switch back to LZ within an entry, and filters applied to blocks of
// the output before it is written. The window (4 MiB, the largest these versions use) and the
// tables carry over from one entry to the next in a solid archive.
#include "engine/formats/rar/rar3_filters.h"
#include "engine/methods/bit_input.h"
#include "engine/methods/huffman_table.h"
#include "engine/formats/rar/rar_ppmd.h"
#include "engine/formats/rar/unpacker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace norvane::engine::rar {
namespace {

constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;
// Symbols of the four tables: literals, end of block, filter, repeat, four cached distances,
// eight short distances and 28 length slots; 60 distance slots; 17 low distance values; 28
// repeat lengths.
constexpr size_t kMainCodes = 299, kDistCodes = 60, kLowDistCodes = 17, kRepCodes = 28;
constexpr size_t kTableSize = kMainCodes + kDistCodes + kLowDistCodes + kRepCodes;
constexpr size_t kBitLengthCodes = 20;
constexpr unsigned kLowDistRepeat = 16;
// Limits on what one stream may define: filters, pending filter blocks, filter program size.
constexpr size_t kMaxFilters = 1024, kMaxPendingFilters = 8192;
constexpr uint32_t kMaxProgramSize = 0x10000;
// Registers R3 and R7 of a filter program: where its global data lies and the memory size.
constexpr uint32_t kGlobalAddress = 0x3C000;

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortDistBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct DistanceSlots {
    uint32_t base[kDistCodes];
    uint8_t bits[kDistCodes];
    DistanceSlots() {
        // How many slots have each number of extra bits (0 to 20).
        static const uint8_t counts[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
        uint32_t dist = 0;
        size_t slot = 0;
        for (size_t b = 0; b < sizeof counts; ++b)
            for (unsigned j = 0; j < counts[b] && slot < kDistCodes; ++j, ++slot, dist += 1u << b) {
                base[slot] = dist;
                bits[slot] = static_cast<uint8_t>(b);
            }
    }
};
const DistanceSlots kDist;

// Reads the variable-length numbers of filter definitions: 4, 8, 16 or 32 bits by a 2-bit prefix.
uint32_t readFilterNumber(BitInput& in) {
    const uint32_t v = in.peek16();
    switch (v & 0xC000) {
        case 0:
            in.skip(6);
            return (v >> 10) & 0xF;
        case 0x4000:
            if ((v & 0x3C00) == 0) {
                in.skip(14);
                return 0xFFFFFF00u | ((v >> 2) & 0xFF);
            }
            in.skip(10);
            return (v >> 6) & 0xFF;
        case 0x8000:
            in.skip(2);
            return in.take(16);
        default: {
            in.skip(2);
            const uint32_t high = in.take(16);
            return (high << 16) | in.take(16);
        }
    }
}

// A filter program the stream defined, reused by number.
struct FilterProgram {
    StandardFilter type = StandardFilter::Unknown;
    uint32_t execCount = 0;
    uint32_t lastLength = 0;
};

// One use of a filter on a block of the output (absolute positions in the entry's stream).
struct PendingFilter {
    StandardFilter type;
    uint64_t start;
    uint32_t length;
    uint32_t registers[7];
};

// The filter definition's bytes, read by a BitInput of their own.
class Unpack29 : public Unpacker {
public:
    // calloc: the window's pages are zero without being written first.
    Unpack29()
        : window_(static_cast<uint8_t*>(std::calloc(kWindowSize, 1)), &std::free), filterMemory_(kFilterMemorySize + 4) {}
    bool ready() const { return window_ != nullptr; }
    UnpackStatus unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) override;

private:
    enum class Step { Go, EndOfEntry, Damaged, Stopped };

    void resetState();
    bool readTables(BitInput& in);
    Step readEndOfBlock(BitInput& in);
    bool readFilterFromBits(BitInput& in);
    bool readFilterFromPpm(BitInput& in);
    bool addFilter(const uint8_t* code, size_t size);
    Step decodeLz(BitInput& in);
    Step decodePpm(BitInput& in);

    void putByte(uint8_t b) { window_.get()[pos_++ & kWindowMask] = b; }
    void copyMatch(uint32_t length, uint32_t distance) {
        uint8_t* w = window_.get();
        // Distances act modulo the window; a multiple of it copies each byte onto itself.
        distance &= kWindowMask;
        if (distance == 0) {
            pos_ += length;
            return;
        }
        const uint32_t dst = pos_ & kWindowMask, src = (pos_ - distance) & kWindowMask;
        if (dst + length > kWindowSize || src + length > kWindowSize) {  // wraps around the window
            for (uint32_t i = 0; i < length; ++i, ++pos_) w[pos_ & kWindowMask] = w[(pos_ - distance) & kWindowMask];
            return;
        }
        pos_ += length;
        if (src > dst || distance >= length) {
            // The source lies ahead (a distance near the window size) or apart: a plain move.
            std::memmove(w + dst, w + src, length);
        } else if (distance == 1) {
            std::memset(w + dst, w[src], length);
        } else {
            // Overlapping: each piece of at most `distance` bytes is complete before it is read.
            uint32_t i = 0;
            for (; distance >= 8 && i + 8 <= length; i += 8) std::memcpy(w + dst + i, w + src + i, 8);
            for (; i < length; ++i) w[dst + i] = w[src + i];
        }
    }
    void rememberDistance(uint32_t distance) {
        oldDist_[3] = oldDist_[2];
        oldDist_[2] = oldDist_[1];
        oldDist_[1] = oldDist_[0];
        oldDist_[0] = distance;
    }
    bool entryFull() const { return pos_ - entryStart_ >= entrySize_; }
    // Writes what is decoded, through the filters whose blocks are complete. final: the entry ends.
    Step flush(bool final);
    bool writeOut(const uint8_t* data, size_t size);
    bool writeWindow(uint64_t from, uint64_t to);

    std::unique_ptr<uint8_t, decltype(&std::free)> window_;
    uint64_t pos_ = 0;       // bytes decoded into the window, ever
    uint64_t written_ = 0;   // bytes of them passed on (or dropped between entries)
    uint32_t oldDist_[4] = {};
    uint32_t lastLength_ = 0;
    uint8_t oldTable_[kTableSize] = {};
    bool tablesRead_ = false;
    HuffmanTable main_, dist_, lowDist_, rep_;
    uint32_t prevLowDist_ = 0, lowDistRepeat_ = 0;
    bool ppmBlock_ = false;
    int ppmEscape_ = 2;
    std::unique_ptr<PpmModel> ppm_;
    std::vector<FilterProgram> programs_;
    size_t lastProgram_ = 0;
    std::deque<PendingFilter> pending_;
    std::vector<uint8_t> filterMemory_;

    // The entry being decoded.
    DataSink* sink_ = nullptr;
    uint64_t entryStart_ = 0, entrySize_ = 0, entryWritten_ = 0;
    bool sinkStopped_ = false;
};

void Unpack29::resetState() {
    // A damaged stream may copy from before its start: it finds zeros, not an earlier entry.
    std::memset(window_.get(), 0, static_cast<size_t>(std::min<uint64_t>(pos_, kWindowSize)));
    pos_ = written_ = 0;
    std::fill(std::begin(oldDist_), std::end(oldDist_), 0);
    lastLength_ = 0;
    std::fill(std::begin(oldTable_), std::end(oldTable_), 0);
    tablesRead_ = false;
    prevLowDist_ = lowDistRepeat_ = 0;
    ppmBlock_ = false;
    ppmEscape_ = 2;
    if (ppm_) ppm_->forget();
    programs_.clear();
    lastProgram_ = 0;
    pending_.clear();
}

bool Unpack29::readTables(BitInput& in) {
    in.refill();
    in.alignToByte();
    const uint32_t head = in.peek16();
    if (head & 0x8000) {
        ppmBlock_ = true;
        if (!ppm_) ppm_ = std::make_unique<PpmModel>();
        return ppm_->startBlock(in, &ppmEscape_);
    }
    ppmBlock_ = false;
    prevLowDist_ = lowDistRepeat_ = 0;
    if (!(head & 0x4000)) std::fill(std::begin(oldTable_), std::end(oldTable_), 0);
    in.skip(2);

    uint8_t bitLengths[kBitLengthCodes];
    for (size_t i = 0; i < kBitLengthCodes; ++i) {
        const uint8_t length = static_cast<uint8_t>(in.take(4));
        if (length == 15) {
            unsigned zeros = in.take(4);
            if (zeros == 0) {
                bitLengths[i] = 15;
            } else {
                for (zeros += 2; zeros > 0 && i < kBitLengthCodes; --zeros) bitLengths[i++] = 0;
                --i;
            }
        } else {
            bitLengths[i] = length;
        }
    }
    HuffmanTable lengthCodes;
    lengthCodes.build(bitLengths, kBitLengthCodes);

    uint8_t table[kTableSize];
    for (size_t i = 0; i < kTableSize;) {
        in.refill();
        if (in.exhausted()) return false;
        const unsigned n = lengthCodes.decode(in);
        if (n < 16) {
            table[i] = static_cast<uint8_t>((n + oldTable_[i]) & 0xF);
            ++i;
        } else if (n < 18) {
            unsigned count = n == 16 ? in.take(3) + 3 : in.take(7) + 11;
            if (i == 0) return false;  // nothing to repeat
            for (; count > 0 && i < kTableSize; --count, ++i) table[i] = table[i - 1];
        } else {
            unsigned count = n == 18 ? in.take(3) + 3 : in.take(7) + 11;
            for (; count > 0 && i < kTableSize; --count) table[i++] = 0;
        }
    }
    if (in.exhausted()) return false;
    tablesRead_ = true;
    main_.build(table, kMainCodes);
    dist_.build(table + kMainCodes, kDistCodes);
    lowDist_.build(table + kMainCodes + kDistCodes, kLowDistCodes);
    rep_.build(table + kMainCodes + kDistCodes + kLowDistCodes, kRepCodes);
    std::memcpy(oldTable_, table, kTableSize);
    return true;
}

Unpack29::Step Unpack29::readEndOfBlock(BitInput& in) {
    const uint32_t bits = in.peek16();
    bool newTable, newFile = false;
    if (bits & 0x8000) {
        newTable = true;
        in.skip(1);
    } else {
        newFile = true;
        newTable = bits & 0x4000;
        in.skip(2);
    }
    // With "new file" the tables, if new, come at the start of the next entry's data.
    tablesRead_ = !newTable;
    if (newFile) return Step::EndOfEntry;
    return readTables(in) ? Step::Go : Step::Damaged;
}

bool Unpack29::readFilterFromBits(BitInput& in) {
    const unsigned first = in.take(8);
    uint32_t length = (first & 7) + 1;
    if (length == 7) length = in.take(8) + 7;
    else if (length == 8) length = in.take(16);
    if (length == 0) return false;
    std::vector<uint8_t> code(length);
    for (uint32_t i = 0; i < length; ++i) {
        if ((i & 31) == 0) in.refill();
        if (in.exhausted()) return false;
        code[i] = static_cast<uint8_t>(in.take(8));
    }
    code.insert(code.begin(), static_cast<uint8_t>(first));
    return addFilter(code.data(), code.size());
}

bool Unpack29::readFilterFromPpm(BitInput& in) {
    const int first = ppm_->decodeChar(in);
    if (first < 0) return false;
    uint32_t length = (first & 7) + 1;
    if (length == 7) {
        const int b = ppm_->decodeChar(in);
        if (b < 0) return false;
        length = static_cast<uint32_t>(b) + 7;
    } else if (length == 8) {
        const int b1 = ppm_->decodeChar(in);
        const int b2 = b1 < 0 ? -1 : ppm_->decodeChar(in);
        if (b2 < 0) return false;
        length = static_cast<uint32_t>(b1) * 256 + static_cast<uint32_t>(b2);
    }
    if (length == 0) return false;
    std::vector<uint8_t> code(length + 1);
    code[0] = static_cast<uint8_t>(first);
    for (uint32_t i = 0; i < length; ++i) {
        in.refill();
        const int c = ppm_->decodeChar(in);
        if (c < 0 || in.exhausted()) return false;
        code[i + 1] = static_cast<uint8_t>(c);
    }
    return addFilter(code.data(), code.size());
}

// A filter definition: which program (a new one, or one defined before), where its block starts
// relative to the current position, its length, initial registers and, for a new program, the
// program's bytes.
bool Unpack29::addFilter(const uint8_t* def, size_t defSize) {
    const uint8_t flags = def[0];
    MemoryInput source(def + 1, defSize - 1);
    BitInput in(source);
    in.refill();
    size_t number = lastProgram_;
    if (flags & 0x80) {
        const uint32_t n = readFilterNumber(in);
        if (n == 0) {
            programs_.clear();
            number = 0;
        } else {
            number = n - 1;
        }
    }
    if (number > programs_.size() || number > kMaxFilters) return false;
    lastProgram_ = number;
    const bool isNew = number == programs_.size();
    if (isNew) programs_.push_back({});
    else ++programs_[number].execCount;
    if (pending_.size() >= kMaxPendingFilters) return false;

    uint32_t start = readFilterNumber(in);
    if (flags & 0x40) start += 258;
    PendingFilter f{};
    f.start = pos_ + start;
    f.length = (flags & 0x20) ? readFilterNumber(in) : programs_[number].lastLength;
    programs_[number].lastLength = f.length;
    f.registers[3] = kGlobalAddress;
    f.registers[4] = f.length;
    f.registers[5] = programs_[number].execCount;
    if (flags & 0x10) {
        const uint32_t mask = in.take(7);
        for (unsigned r = 0; r < 7; ++r)
            if (mask & (1u << r)) f.registers[r] = readFilterNumber(in);
    }
    if (isNew) {
        const uint32_t size = readFilterNumber(in);
        if (size == 0 || size >= kMaxProgramSize || size > defSize) return false;
        std::vector<uint8_t> program(size);
        for (uint32_t i = 0; i < size; ++i) {
            if ((i & 31) == 0) in.refill();
            program[i] = static_cast<uint8_t>(in.take(8));
        }
        if (in.exhausted()) return false;
        programs_[number].type = IdentifyFilter(program.data(), program.size());
    }
    // Global data for the program (flag 0x08) matters only to programs we do not run.
    f.type = programs_[number].type;
    if (f.type == StandardFilter::Unknown || f.length > kFilterMemorySize) return false;
    pending_.push_back(f);
    return true;
}

bool Unpack29::writeOut(const uint8_t* data, size_t size) {
    // Nothing beyond the entry's size reaches the sink.
    const uint64_t room = entrySize_ - std::min(entrySize_, entryWritten_);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(room, size));
    entryWritten_ += size;
    if (n && !sink_->write(data, n)) {
        sinkStopped_ = true;
        return false;
    }
    return true;
}

bool Unpack29::writeWindow(uint64_t from, uint64_t to) {
    while (from < to) {
        const uint32_t at = static_cast<uint32_t>(from & kWindowMask);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, kWindowSize - at));
        if (!writeOut(window_.get() + at, n)) return false;
        from += n;
    }
    return true;
}

Unpack29::Step Unpack29::flush(bool final) {
    while (!pending_.empty()) {
        PendingFilter f = pending_.front();
        if (f.start < written_) {  // a block already written: the definition came too late
            pending_.pop_front();
            continue;
        }
        if (f.start >= pos_) break;
        if (!writeWindow(written_, f.start)) return Step::Stopped;
        written_ = f.start;
        if (f.start + f.length > pos_) {
            if (final) return Step::Damaged;  // the block never completes
            return Step::Go;
        }
        pending_.pop_front();
        for (uint32_t i = 0; i < f.length; ++i) filterMemory_[i] = window_.get()[(f.start + i) & kWindowMask];
        uint32_t outOffset = 0, outSize = 0;
        const uint32_t fileOffset = static_cast<uint32_t>(entryWritten_);
        if (!RunStandardFilter(f.type, filterMemory_.data(), f.registers, f.registers[4], fileOffset, &outOffset,
                               &outSize))
            return Step::Damaged;
        // Filters stacked on the same block take the previous one's output as their input.
        while (!pending_.empty() && pending_.front().start == f.start && pending_.front().length == outSize) {
            const PendingFilter g = pending_.front();
            pending_.pop_front();
            std::memmove(filterMemory_.data(), filterMemory_.data() + outOffset, outSize);
            if (!RunStandardFilter(g.type, filterMemory_.data(), g.registers, g.registers[4], fileOffset, &outOffset,
                                   &outSize))
                return Step::Damaged;
        }
        if (outOffset > kFilterMemorySize || outSize > kFilterMemorySize - outOffset) return Step::Damaged;
        if (!writeOut(filterMemory_.data() + outOffset, outSize)) return Step::Stopped;
        written_ = f.start + f.length;
    }
    if (pending_.empty() || pending_.front().start >= pos_) {
        if (!writeWindow(written_, pos_)) return Step::Stopped;
        written_ = pos_;
    }
    return Step::Go;
}

Unpack29::Step Unpack29::decodePpm(BitInput& in) {
    const int c = ppm_->decodeChar(in);
    if (c < 0) return Step::Damaged;
    if (c == ppmEscape_) {
        const int next = ppm_->decodeChar(in);
        switch (next) {
            case 0:  // new tables: back to LZ, or a new PPM block
                return readTables(in) ? Step::Go : Step::Damaged;
            case 2:
                return Step::EndOfEntry;
            case 3:
                return readFilterFromPpm(in) ? Step::Go : Step::Damaged;
            case 4: {
                uint32_t distance = 0, length = 0;
                for (int i = 0; i < 4; ++i) {
                    const int b = ppm_->decodeChar(in);
                    if (b < 0) return Step::Damaged;
                    if (i == 3) length = static_cast<uint32_t>(b);
                    else distance = (distance << 8) + static_cast<uint32_t>(b);
                }
                if (entryFull()) return Step::EndOfEntry;
                copyMatch(length + 32, distance + 2);
                return Step::Go;
            }
            case 5: {
                const int length = ppm_->decodeChar(in);
                if (length < 0) return Step::Damaged;
                if (entryFull()) return Step::EndOfEntry;
                copyMatch(static_cast<uint32_t>(length) + 4, 1);
                return Step::Go;
            }
            case -1:
                return Step::Damaged;
            default:
                break;  // the escape character itself
        }
    }
    if (entryFull()) return Step::EndOfEntry;
    putByte(static_cast<uint8_t>(c));
    return Step::Go;
}

Unpack29::Step Unpack29::decodeLz(BitInput& in) {
    const unsigned number = main_.decode(in);
    if (number < 256) {
        if (entryFull()) return Step::EndOfEntry;
        putByte(static_cast<uint8_t>(number));
        return Step::Go;
    }
    if (number >= 271) {
        const unsigned slot = number - 271;
        uint32_t length = kLengthBase[slot] + 3u;
        if (kLengthBits[slot]) length += in.take(kLengthBits[slot]);
        const unsigned distSlot = dist_.decode(in);
        uint32_t distance = kDist.base[distSlot] + 1;
        const unsigned bits = kDist.bits[distSlot];
        if (bits > 0) {
            if (distSlot > 9) {
                if (bits > 4) distance += in.take(bits - 4) << 4;
                if (lowDistRepeat_ > 0) {
                    --lowDistRepeat_;
                    distance += prevLowDist_;
                } else {
                    const unsigned low = lowDist_.decode(in);
                    if (low == 16) {
                        lowDistRepeat_ = kLowDistRepeat - 1;
                        distance += prevLowDist_;
                    } else {
                        distance += low;
                        prevLowDist_ = low;
                    }
                }
            } else {
                distance += in.take(bits);
            }
        }
        if (distance >= 0x2000) {
            ++length;
            if (distance >= 0x40000) ++length;
        }
        if (entryFull()) return Step::EndOfEntry;
        rememberDistance(distance);
        lastLength_ = length;
        copyMatch(length, distance);
        return Step::Go;
    }
    if (number == 256) return readEndOfBlock(in);
    if (number == 257) return readFilterFromBits(in) ? Step::Go : Step::Damaged;
    if (number == 258) {
        if (lastLength_ == 0) return Step::Go;
        if (entryFull()) return Step::EndOfEntry;
        copyMatch(lastLength_, oldDist_[0]);
        return Step::Go;
    }
    if (number < 263) {
        const unsigned index = number - 259;
        const uint32_t distance = oldDist_[index];
        for (unsigned i = index; i > 0; --i) oldDist_[i] = oldDist_[i - 1];
        oldDist_[0] = distance;
        const unsigned slot = rep_.decode(in);
        uint32_t length = kLengthBase[slot] + 2u;
        if (kLengthBits[slot]) length += in.take(kLengthBits[slot]);
        if (entryFull()) return Step::EndOfEntry;
        lastLength_ = length;
        copyMatch(length, distance);
        return Step::Go;
    }
    const unsigned slot = number - 263;
    uint32_t distance = kShortDistBase[slot] + 1u;
    distance += in.take(kShortDistBits[slot]);
    if (entryFull()) return Step::EndOfEntry;
    rememberDistance(distance);
    lastLength_ = 2;
    copyMatch(2, distance);
    return Step::Go;
}

UnpackStatus Unpack29::unpack(PackedInput& packed, uint64_t unpackedSize, bool solid, DataSink& sink) {
    if (!solid) resetState();
    // Output held back for a filter whose block never completed belongs to no entry.
    pending_.clear();
    written_ = pos_;
    sink_ = &sink;
    sinkStopped_ = false;
    entryStart_ = pos_;
    entrySize_ = unpackedSize;
    entryWritten_ = 0;
    BitInput in(packed);
    Step step = Step::Go;
    if (!solid || !tablesRead_) {
        if (!readTables(in)) step = Step::Damaged;
    }
    while (step == Step::Go) {
        in.refill();
        if (in.exhausted()) {
            step = entryFull() ? Step::EndOfEntry : Step::Damaged;
            break;
        }
        step = ppmBlock_ ? decodePpm(in) : decodeLz(in);
        // Keep the undecoded part of the window free: a match is at most a few hundred bytes.
        if (step == Step::Go && pos_ - written_ >= kWindowSize / 2) {
            step = flush(false);
            if (step == Step::Go && pos_ - written_ >= kWindowSize - 0x1000) step = Step::Damaged;
        }
    }
    if (step == Step::EndOfEntry) step = flush(true);
    if (sinkStopped_ || step == Step::Stopped) {
        tablesRead_ = false;
        return UnpackStatus::Stopped;
    }
    if (step == Step::Damaged || in.readError() || entryWritten_ < entrySize_) {
        // The state is no base for a following solid entry.
        tablesRead_ = false;
        return UnpackStatus::Damaged;
    }
    return UnpackStatus::Ok;
}

}  // namespace

std::unique_ptr<Unpacker> MakeUnpacker29() {
    auto u = std::make_unique<Unpack29>();
    return u->ready() ? std::move(u) : nullptr;
}

}  // namespace norvane::engine::rar
