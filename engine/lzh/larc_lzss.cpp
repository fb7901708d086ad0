// -lzs- and -lz5-. The ring buffer's write position starts at its size less the longest match;
// a match at absolute place p copies from there, so its distance is (write position - p) modulo
// the ring size, a distance of 0 being the whole ring.
#include "engine/lzh/larc_lzss.h"

#include "engine/lzh/lzh_tables.h"

#include <array>

namespace norvane::engine::lzh {
namespace {

constexpr unsigned kLzsRing = 2048, kLzsLongest = 17;
constexpr unsigned kLz5Ring = 4096, kLz5Longest = 18;

// -lz5-'s ring before the first byte, from its absolute place 0: every byte value 13 times,
// the values rising once, falling once, 128 zeros, then blanks to the end.
std::array<uint8_t, kLz5Ring> lz5InitialRing() {
    std::array<uint8_t, kLz5Ring> ring{};
    size_t at = 0;
    for (unsigned v = 0; v < 256; ++v)
        for (int k = 0; k < 13; ++k) ring[at++] = static_cast<uint8_t>(v);
    for (unsigned v = 0; v < 256; ++v) ring[at++] = static_cast<uint8_t>(v);
    for (unsigned v = 0; v < 256; ++v) ring[at++] = static_cast<uint8_t>(255 - v);
    for (int k = 0; k < 128; ++k) ring[at++] = 0;
    while (at < kLz5Ring) ring[at++] = ' ';
    return ring;
}

uint32_t ringDistance(uint64_t produced, unsigned start, unsigned ring, unsigned place) {
    const unsigned position = static_cast<unsigned>((start + produced) % ring);
    const unsigned distance = (position + ring - place) % ring;
    return distance ? distance : ring;
}

}  // namespace

LarcDecoder::LarcDecoder(bool flagBytes) : flagBytes_(flagBytes), window_(flagBytes ? kLz5Ring : kLzsRing) {}

DecodeStatus LarcDecoder::decode(ByteSource& in, uint64_t size, DataSink& out) {
    window_.startEntry(size, false, out);
    return flagBytes_ ? decodeLz5(in) : decodeLzs(in);
}

DecodeStatus LarcDecoder::decodeLzs(ByteSource& source) {
    BitInput in(source);
    window_.presetHistory(' ');
    const unsigned start = kLzsRing - kLzsLongest;
    uint64_t produced = 0;
    while (window_.remaining() > 0) {
        in.refill();
        if (in.take(1)) {
            window_.put(static_cast<uint8_t>(in.take(8)));
            ++produced;
        } else {
            const unsigned place = in.take(11);
            const unsigned length = in.take(4) + 2;
            window_.copy(ringDistance(produced, start, kLzsRing, place), length);
            produced += length;
        }
        if (const DecodeStatus s = inputStatus(in); s != DecodeStatus::Ok) return s;
        if (!window_.flushIfFull()) return DecodeStatus::Stopped;
    }
    if (!window_.flush()) return DecodeStatus::Stopped;
    return endStatus(in);
}

DecodeStatus LarcDecoder::decodeLz5(ByteSource& source) {
    static const std::array<uint8_t, kLz5Ring> initial = lz5InitialRing();
    const unsigned start = kLz5Ring - kLz5Longest;
    // History oldest first: the ring from the write position round to the place before it.
    std::array<uint8_t, kLz5Ring> history;
    for (unsigned k = 0; k < kLz5Ring; ++k) history[k] = initial[(start + k) % kLz5Ring];
    window_.presetHistory(history.data(), history.size());

    uint8_t buf[4096];
    size_t have = 0, at = 0;
    bool ended = false;
    auto next = [&](uint8_t* byte) -> DecodeStatus {
        if (at == have) {
            if (ended) return DecodeStatus::Truncated;
            const int64_t got = source.read(buf, sizeof buf);
            if (got < 0) return DecodeStatus::ReadError;
            if (got == 0) {
                ended = true;
                return DecodeStatus::Truncated;
            }
            have = static_cast<size_t>(got);
            at = 0;
        }
        *byte = buf[at++];
        return DecodeStatus::Ok;
    };
    uint64_t produced = 0;
    unsigned flags = 0, flagsLeft = 0;
    while (window_.remaining() > 0) {
        uint8_t a = 0, b = 0;
        DecodeStatus s = DecodeStatus::Ok;
        if (flagsLeft == 0) {
            if ((s = next(&a)) != DecodeStatus::Ok) return s;
            flags = a;
            flagsLeft = 8;
        }
        --flagsLeft;
        const bool literal = flags & 1;
        flags >>= 1;
        if ((s = next(&a)) != DecodeStatus::Ok) return s;
        if (literal) {
            window_.put(a);
            ++produced;
        } else {
            if ((s = next(&b)) != DecodeStatus::Ok) return s;
            const unsigned place = a | ((b & 0xF0u) << 4);
            const unsigned length = (b & 0x0Fu) + 3;
            window_.copy(ringDistance(produced, start, kLz5Ring, place), length);
            produced += length;
        }
        if (!window_.flushIfFull()) return DecodeStatus::Stopped;
    }
    return window_.flush() ? DecodeStatus::Ok : DecodeStatus::Stopped;
}

}  // namespace norvane::engine::lzh
