// liblzma's raw encoder and decoder with the filter chain [branch filter,] LZMA2.
#include "codecs/deflate/lzma2_coder.h"

#include "codecs/support/host_output.h"
#include "common/byte_order.h"
#include "common/codec_io.h"

#include <lzma.h>

#include <algorithm>

namespace norvane::catchall {
namespace {

constexpr uint32_t kMaxDictionary = 64u << 20;
constexpr size_t kStep = 4096;

// Doubles from LZMA_DICT_SIZE_MIN until the dictionary covers the size or reaches 64 MiB. For
// example, 100000 bytes gives 131072. The decoders use the same function as the upper bound on a
// stored dictionary, which caps the memory a stream can ask for.
uint32_t dictionaryFor(uint64_t size) {
    uint32_t dict = LZMA_DICT_SIZE_MIN;
    while (dict < kMaxDictionary && dict < size) dict <<= 1;
    return dict;
}

// lzma_end runs on every return path, including early failures.
struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&s); }
};

// The filter chain; options must outlive its use.
void buildChain(BranchFilter filter, lzma_options_lzma* lzma, lzma_filter chain[3]) {
    // The chain has at most three entries: an optional branch filter, LZMA2, then the
    // LZMA_VLI_UNKNOWN terminator liblzma requires.
    int i = 0;
    if (filter == BranchFilter::X86) chain[i++] = {LZMA_FILTER_X86, nullptr};
    if (filter == BranchFilter::Arm64) chain[i++] = {LZMA_FILTER_ARM64, nullptr};
    chain[i++] = {LZMA_FILTER_LZMA2, lzma};
    chain[i] = {LZMA_VLI_UNKNOWN, nullptr};
}

}  // namespace

// `words` sets lc=0, lp=2, pb=2, so literals take no context from the previous byte and both
// literal and match coding key on the position modulo 4.
bool encodeLzma2(uint64_t size, BranchFilter filter, int level, const DataReader& read,
                 std::vector<uint8_t>* out, const EncodeReport& report, bool words) {
    // The extreme variant of preset 9 came out no smaller on executables and packed files, at an
    // eighth more time, so the two strongest levels share preset 9.
    static constexpr uint32_t kPresets[] = {0, 3, 6, 9, 9};
    lzma_options_lzma lzma{};
    // lzma_lzma_preset returns true on failure. Because the level is clamped, values below 1 use
    // preset 3 and values above 4 use preset 9.
    if (lzma_lzma_preset(&lzma, kPresets[std::clamp(level, 1, 4)])) return false;
    // The dictionary replaces the preset's own and is stored in the head, so the decoder rebuilds
    // the same chain.
    lzma.dict_size = dictionaryFor(size);
    if (words) {
        lzma.lc = 0;
        lzma.lp = 2;
        lzma.pb = 2;
    }
    lzma_filter chain[3];
    buildChain(filter, &lzma, chain);
    Stream stream;
    if (lzma_raw_encoder(&stream.s, chain) != LZMA_OK) return false;

    uint8_t head[12];
    storeLe64(head, size);
    storeLe32(head + 8, lzma.dict_size);
    out->insert(out->end(), head, head + 12);

    std::vector<uint8_t> in(kStep), coded(64 * 1024);
    uint64_t done = 0;
    for (;;) {
        lzma_action action = LZMA_RUN;
        // Input is refilled in kStep pieces only after liblzma has taken all of the previous
        // piece.
        if (stream.s.avail_in == 0) {
            if (done < size) {
                const size_t n = size_t(std::min<uint64_t>(kStep, size - done));
                if (!read(in.data(), n)) return false;
                stream.s.next_in = in.data();
                stream.s.avail_in = n;
                done += n;
            }
        }
        // Finishing starts once every byte has been read and taken; an empty file finishes on the
        // first pass.
        if (done == size && stream.s.avail_in == 0) action = LZMA_FINISH;
        // Code everything given (and, when finishing, everything left).
        for (;;) {
            stream.s.next_out = coded.data();
            stream.s.avail_out = coded.size();
            const lzma_ret ret = lzma_code(&stream.s, action);
            out->insert(out->end(), coded.data(), coded.data() + (coded.size() - stream.s.avail_out));
            if (ret == LZMA_STREAM_END) return true;
            if (ret != LZMA_OK) return false;
            // The inner loop repeats while input remains or the output buffer came back full,
            // since a full buffer may mean more output is pending.
            if (stream.s.avail_in == 0 && stream.s.avail_out != 0) break;
        }
        // The host hears about progress after every piece while running, not while finishing; a
        // false reply abandons the encoding.
        if (action == LZMA_RUN && report && !report(done)) return false;
    }
}

// Decodes a whole body without a branch filter in one call. `maxSize` caps the allocation before
// any decoding starts.
bool decodeLzma2InMemory(const uint8_t* body, size_t size, uint64_t maxSize, std::vector<uint8_t>* out) {
    if (size < 12) return false;
    const uint64_t expected = loadLe64(body);
    lzma_options_lzma lzma{};
    lzma.dict_size = loadLe32(body + 8);
    if (expected > maxSize || lzma.dict_size < LZMA_DICT_SIZE_MIN || lzma.dict_size > dictionaryFor(expected))
        return false;
    lzma_filter chain[3];
    buildChain(BranchFilter::None, &lzma, chain);
    out->resize(size_t(expected));
    // The reserve keeps data() non-null even when the expected size is 0.
    out->reserve(1);  // never a null buffer
    size_t inPos = 12, outPos = 0;
    // The buffer decoder wants room for nothing more: it fails on a stream longer than stated.
    const lzma_ret ret = lzma_raw_buffer_decode(chain, nullptr, body, &inPos, size, out->data(), &outPos, out->size());
    // The body must be consumed completely and must yield exactly the stated size.
    return ret == LZMA_OK && inPos == size && outPos == expected;
}

bool decodeLzma2(StoredInput& input, BranchFilter filter, codec::DecodedOutput& out) {
    uint8_t head[12];
    if (input.read(head, 12) != 12) return false;
    const uint64_t size = loadLe64(head);
    lzma_options_lzma lzma{};
    lzma.dict_size = loadLe32(head + 8);
    // The stored dictionary must be one the encoder could have chosen for this size.
    if (lzma.dict_size < LZMA_DICT_SIZE_MIN || lzma.dict_size > dictionaryFor(size)) return false;
    lzma_filter chain[3];
    buildChain(filter, &lzma, chain);
    Stream stream;
    if (lzma_raw_decoder(&stream.s, chain) != LZMA_OK) return false;

    std::vector<uint8_t> piece(64 * 1024), decoded(codec::kDecodedPiece);
    uint64_t produced = 0;
    for (;;) {
        if (stream.s.avail_in == 0) {
            stream.s.next_in = piece.data();
            stream.s.avail_in = input.read(piece.data(), piece.size());
            if (input.failed()) return false;
        }
        const bool inputEnds = stream.s.avail_in == 0;
        stream.s.next_out = decoded.data();
        stream.s.avail_out = decoded.size();
        const lzma_ret ret = lzma_code(&stream.s, LZMA_RUN);
        const size_t n = decoded.size() - stream.s.avail_out;
        produced += n;
        // Output beyond the stated size fails before any of it is written.
        if (produced > size) return false;
        // Progress counts only input liblzma has consumed: the read position minus what still
        // waits in `piece`.
        if (n && !out.write(decoded.data(), n, uint64_t(input.position()) - stream.s.avail_in)) return false;
        // A finished stream must match the stated size and leave no unread input.
        if (ret == LZMA_STREAM_END)
            return produced == size && stream.s.avail_in == 0 && input.position() == input.size();
        if (ret != LZMA_OK) return false;
        // No input left and no output made means the stream was cut short; this stops an endless
        // loop.
        if (inputEnds && n == 0) return false;  // cut short
    }
}

}  // namespace norvane::catchall
