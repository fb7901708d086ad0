// The mode loop of ACE 2.0 and the two transforms of LZ77 output. Output goes to the sink in
// blocks of at most kChunk bytes; the dictionary sees the untransformed bytes.
#include "engine/formats/ace/ace_decoder.h"

#include "engine/formats/ace/word_swap_source.h"

#include <algorithm>

namespace norvane::engine::ace {
namespace {

// The most output produced per block before it is sent to the sink.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

// Rewrites the operand after each 0xE8 or 0xE9 byte. With rel32, 0xE8 takes a 32-bit little-endian
// operand minus the byte's position in the entry; otherwise a 16-bit operand minus that position.
// The scan continues past the operand. The loop needs 5 bytes from i onward. The return value
// counts the tail bytes from the first opcode left unscanned, to be passed in again next time.
// With size 10 and 0xE8 at 7, 3 bytes are held back.
size_t UnfilterExe(uint8_t* data, size_t size, uint64_t fileOffset, bool rel32, bool final) {
    size_t i = 0;
    while (i + 4 < size) {
        const uint8_t op = data[i];
        if (op != 0xE8 && op != 0xE9) {
            ++i;
            continue;
        }
        const uint32_t pos = static_cast<uint32_t>(fileOffset + i);
        if (op == 0xE8 && rel32) {
            const uint32_t v = static_cast<uint32_t>(data[i + 1] | (data[i + 2] << 8) | (data[i + 3] << 16)) |
                               (static_cast<uint32_t>(data[i + 4]) << 24);
            const uint32_t t = v - pos;
            for (int k = 0; k < 4; ++k) data[i + 1 + k] = static_cast<uint8_t>(t >> (8 * k));
            i += 5;
        } else {
            const uint16_t t = static_cast<uint16_t>((data[i + 1] | (data[i + 2] << 8)) - pos);
            data[i + 1] = static_cast<uint8_t>(t);
            data[i + 2] = static_cast<uint8_t>(t >> 8);
            i += 3;
        }
    }
    if (final) return 0;
    // Hold back from the first opcode whose operand is not complete here.
    for (size_t k = i; k < size; ++k)
        if (data[k] == 0xE8 || data[k] == 0xE9) return size - k;
    return 0;
}

// First adds each byte to the one before it, carrying *last across calls. It then treats the data
// as `distance` planes of size/distance bytes and interleaves them. With 6 bytes and distance 2,
// a0 a1 a2 b0 b1 b2 becomes a0 b0 a1 b1 a2 b2.
bool UnfilterDelta(std::vector<uint8_t>& data, unsigned distance, uint8_t* last) {
    if (distance == 0 || data.size() % distance) return false;
    for (uint8_t& b : data) {
        b = static_cast<uint8_t>(b + *last);
        *last = b;
    }
    const size_t plane = data.size() / distance;
    std::vector<uint8_t> out(data.size());
    size_t o = 0;
    for (size_t pos = 0; pos < plane; ++pos)
        for (size_t p = 0; p < data.size(); p += plane) out[o++] = data[p + pos];
    data.swap(out);
    return true;
}

AceStatus AceDecoder::unpack(ByteSource& packed, AceMethod method, uint64_t size, bool solid, DataSink& sink,
                             std::string* what) {
    // The dictionary is set up for the entry before any method runs, so stored entries also feed a
    // solid set.
    lz77_.startEntry(solid);
    if (method == AceMethod::Stored) return unpackStored(packed, size, sink);
    // An empty entry returns before any bits are read.
    if (size == 0) return AceStatus::Ok;
    WordSwapSource words(packed);
    BitInput in(words);
    return unpackBlocked(in, size, method == AceMethod::Blocked, sink, what);
}

AceStatus AceDecoder::unpackStored(ByteSource& packed, uint64_t size, DataSink& sink) {
    std::vector<uint8_t> buf(kChunk);
    for (uint64_t done = 0; done < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - done));
        const int64_t got = packed.read(buf.data(), want);
        // Input that ends before `size` bytes counts as damage.
        if (got <= 0) return AceStatus::Damaged;
        lz77_.record(buf.data(), static_cast<size_t>(got));
        if (!sink.write(buf.data(), static_cast<size_t>(got))) return AceStatus::Stopped;
        done += static_cast<uint64_t>(got);
    }
    return AceStatus::Ok;
}

// Each round produces one block in the current mode. A mode change found by the LZ77 reader takes
// effect in the next round, and only when modes are allowed.
AceStatus AceDecoder::unpackBlocked(BitInput& in, uint64_t size, bool modesAllowed, DataSink& sink, std::string* what) {
    AceMode mode;
    AceMode next;
    bool haveNext = false;
    uint64_t produced = 0;
    uint8_t lastDelta = 0;
    std::vector<uint8_t> chunk, carried;
    chunk.reserve(kChunk + 8);
    while (produced < size) {
        if (haveNext) {
            if (!modesAllowed) return AceStatus::Damaged;
            mode = next;
            haveNext = false;
        }
        if (in.exhausted()) return AceStatus::Damaged;
        chunk.clear();
        switch (mode.mode) {
            case AceMode::Lz77:
            case AceMode::Exe: {
                // Bytes held back by the last Exe block go first; `left` excludes them, so the
                // output never exceeds `size`.
                chunk.swap(carried);
                carried.clear();
                const uint64_t left = size - produced - chunk.size();
                const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, left));
                if (want) {
                    const Lz77Status s = lz77_.read(in, want, chunk, &next);
                    if (s == Lz77Status::Damaged) return AceStatus::Damaged;
                    haveNext = s == Lz77Status::ModeChange;
                }
                if (mode.mode == AceMode::Exe) {
                    // Nothing is held back from the block that reaches the entry's end.
                    const bool final = produced + chunk.size() >= size;
                    // Across a change of mode the held-back bytes wait for the next block too.
                    const size_t held = UnfilterExe(chunk.data(), chunk.size(), produced, mode.exeMode != 0, final);
                    carried.assign(chunk.end() - static_cast<std::ptrdiff_t>(held), chunk.end());
                    chunk.resize(chunk.size() - held);
                }
                break;
            }
            case AceMode::Delta: {
                // A delta block needs exactly deltaLength bytes, which may take several reads; a
                // mode change met on the way is kept for the next round.
                while (chunk.size() < mode.deltaLength) {
                    AceMode inner;
                    const Lz77Status s = lz77_.read(in, mode.deltaLength - chunk.size(), chunk, &inner);
                    if (s == Lz77Status::Damaged || in.exhausted()) return AceStatus::Damaged;
                    if (s == Lz77Status::ModeChange) {
                        next = inner;
                        haveNext = true;
                    }
                }
                if (!UnfilterDelta(chunk, mode.deltaDistance, &lastDelta)) return AceStatus::Damaged;
                break;
            }
            // Modes up to Picture are reported as unsupported; any later value means damaged data.
            default:
                *what = mode.mode <= AceMode::Sound32B ? "ACE 2.0 sound mode"
                        : mode.mode == AceMode::Picture ? "ACE 2.0 picture mode"
                                                         : "ACE mode " + std::to_string(mode.mode);
                return mode.mode <= AceMode::Picture ? AceStatus::Unsupported : AceStatus::Damaged;
        }
        // A sink that refuses the bytes stops the entry.
        if (!chunk.empty() && !sink.write(chunk.data(), chunk.size())) return AceStatus::Stopped;
        produced += chunk.size();
        // A block that yields nothing and changes nothing would repeat for ever.
        if (chunk.empty() && !haveNext && carried.empty()) return AceStatus::Damaged;
    }
    return AceStatus::Ok;
}

}  // namespace norvane::engine::ace
