// Decoding a stored wave stream: the sound model's frames ("NWV2"), or the FLAC stream earlier
// versions stored ("NWV1"). Everything read is checked against the wave header stored in front,
// so a damaged or hostile stream can neither produce more sound data than the header announces
// nor change the sample layout on the way.
#include "codecs/wave/wave_decoder.h"
#include "common/byte_order.h"

#include "codecs/support/byte_feed.h"
#include "codecs/support/range_coder.h"
#include "codecs/wave/pcm_samples.h"
#include "codecs/wave/sound_model.h"
#include "codecs/wave/wave_format.h"
#include "common/codec_io.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <memory>
#include <vector>

namespace norvane::wave {
namespace {

// Lets unique_ptr free a FLAC decoder with the library's own delete call, so every early return in
// decodeFlacFrames releases it.
struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

// Shared by the four FLAC callbacks through the client pointer. They read from input, write to
// sink and check each block against layout. framesWritten counts the frames already handed over,
// and any callback can raise failed. frameBytes is reused from block to block to hold one block of
// packed samples.
struct DecodeState {
    StoredInput* input;
    ChunkSink* sink;
    PcmLayout layout;
    uint64_t framesWritten = 0;
    bool failed = false;
    std::vector<uint8_t> frameBytes;
};

// Read callback: fills the decoder's buffer from the stored input. A read error aborts the decode,
// and a read that returns zero bytes reports the end of the stream.
FLAC__StreamDecoderReadStatus readStored(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                         size_t* bytes, void* client) {
    auto* s = static_cast<DecodeState*>(client);
    *bytes = s->input->read(buffer, *bytes);
    if (s->input->failed()) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                  : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Write callback: checks each decoded block against the stored header before any byte reaches the
// host. Channels and bit depth must match, and the block may not be larger than the frames still
// owed. With 1000 frames in the header and 900 written, a 200-frame block aborts.
FLAC__StreamDecoderWriteStatus writeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* client) {
    auto* s = static_cast<DecodeState*>(client);
    const PcmLayout& l = s->layout;
    const uint32_t n = frame->header.blocksize;
    if (frame->header.channels != l.channels || frame->header.bits_per_sample != l.bitsPerSample ||
        n > l.frames() - s->framesWritten) {
        s->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Samples are interleaved frame by frame, each channel's value packed into bitsPerSample/8
    // bytes, which gives blockAlign bytes per frame.
    const uint32_t bytesPerSample = l.bitsPerSample / 8;
    s->frameBytes.resize(size_t(n) * l.blockAlign);
    uint8_t* out = s->frameBytes.data();
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < l.channels; ++c, out += bytesPerSample)
            packSample(channels[c][i], l.bitsPerSample, out);
    s->framesWritten += n;
    // Progress is the number of stored bytes read so far, set before the write so the callback for
    // this block already carries it.
    s->sink->setDone(s->input->position());
    if (!s->sink->write(s->frameBytes.data(), s->frameBytes.size()))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Metadata callback: a STREAMINFO block whose channel count or depth differs from the header marks
// the decode failed; every other metadata type is ignored.
void noteMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
    auto* s = static_cast<DecodeState*>(client);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = m->data.stream_info;
    if (info.channels != s->layout.channels || info.bits_per_sample != s->layout.bitsPerSample)
        s->failed = true;
}

// Any error the decoder reports fails the whole decode, even one it would skip over.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<DecodeState*>(client)->failed = true;
}


// Runs the FLAC stream through the callbacks above. Success needs the library to reach the end, no
// callback to have failed, and exactly as many frames as the header announces, so a stream that
// ends early also fails.
bool decodeFlacFrames(StoredInput& input, ChunkSink& sink, const PcmLayout& layout) {
    DecodeState state{&input, &sink, layout, 0, false, {}};
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> dec(FLAC__stream_decoder_new());
    if (!dec ||
        FLAC__stream_decoder_init_stream(dec.get(), readStored, nullptr, nullptr, nullptr, nullptr,
                                         writeFrame, noteMetadata, noteError,
                                         &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    const bool ok = FLAC__stream_decoder_process_until_end_of_stream(dec.get());
    FLAC__stream_decoder_finish(dec.get());
    return ok && !state.failed && state.framesWritten == layout.frames();
}

// Decodes exactly frames frames. Each call to the same SoundModel::code the encoder uses, with the
// decode flag set, fills frame with one sample per channel. Those samples are then packed into
// blockAlign bytes and written.
bool decodeModelFrames(StoredInput& input, ChunkSink& sink, const PcmLayout& layout, uint64_t frames) {
    codec::StoredFeed feed(input);
    codec::RangeDecoder rc(feed);
    SoundModel model(layout);
    std::vector<int32_t> frame(layout.channels);
    std::vector<uint8_t> bytes(layout.blockAlign);
    const uint32_t bytesPerSample = layout.bitsPerSample / 8;
    for (uint64_t f = 0; f < frames; ++f) {
        // A frame the model refuses, or damage reported by the range decoder, stops decoding
        // before its bytes are written.
        if (!model.code<codec::RangeDecoder, true>(rc, frame.data()) || rc.damaged()) return false;
        for (uint32_t c = 0; c < layout.channels; ++c)
            packSample(frame[c], layout.bitsPerSample, &bytes[c * bytesPerSample]);
        sink.setDone(int64_t(feed.consumed()));
        if (!sink.write(bytes.data(), bytes.size())) return false;
    }
    // After the last frame the coded bytes must be used up exactly: leftover input, a read failure
    // or damage each fail the stream.
    return !rc.damaged() && feed.atEnd() && !feed.failed();
}

// Earlier versions: "NWV1", the canonical header, the tail and FLAC frames.
bool decompressFlacStream(StoredInput& input, ChunkCallback callback) {
    // Fixed prefix of the old format: the magic the caller already compared, the 44 header bytes
    // and a u32 tail length.
    uint8_t prefix[kFlacStreamPrefix];
    if (input.read(prefix, sizeof prefix) != sizeof prefix) return false;
    const uint8_t* header = prefix + 4;
    PcmLayout layout;
    // The header is checked against a file size built from its own data length, so this tests only
    // its internal agreement and PCM fields.
    if (!parseCanonicalHeader(header, uint64_t(loadLe32(header + 40)) + kHeaderSize, &layout))
        return false;
    const uint32_t tailLength = loadLe32(prefix + 4 + kHeaderSize);
    // The tail holds the bytes after the last whole frame, fewer than blockAlign and so at most
    // 23, which fits the 32-byte buffer.
    if (tailLength != layout.tailBytes()) return false;
    uint8_t tail[32];  // shorter than one frame: at most 8 channels of 3 bytes
    if (input.read(tail, tailLength) != tailLength) return false;

    ChunkSink sink(callback, input.size());
    if (!sink.write(header, kHeaderSize) || !decodeFlacFrames(input, sink, layout)) return false;
    sink.setDone(input.size());
    return sink.write(tail, tailLength) && sink.write(header, kHeaderSize) && sink.flush();
}

// Reads a u32 length and that many bytes, refusing more than limit.
bool readBlock(StoredInput& input, uint32_t limit, std::vector<uint8_t>* out) {
    uint8_t length[4];
    // The limit is checked before the resize, so a damaged length cannot ask for a huge
    // allocation.
    if (input.read(length, 4) != 4 || loadLe32(length) > limit) return false;
    out->resize(loadLe32(length));
    return input.read(out->data(), out->size()) == out->size();
}

}  // namespace

bool decompressWave(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback callback) {
    StoredInput input(para);
    if (!input.ok()) return false;
    uint8_t start[14];
    if (input.read(start, 4) != 4) return false;
    if (std::memcmp(start, kFlacStreamMagic, 4) == 0) {
        // decompressFlacStream reads the magic itself as part of its prefix, so it gets a fresh
        // input that starts at the first byte.
        StoredInput again(para);
        return decompressFlacStream(again, callback);
    }
    // After the magic come 10 fixed bytes: u8 channels, u8 bits and a u64 frame count.
    if (std::memcmp(start, kStreamMagic, 4) != 0 || input.read(start + 4, 10) != 10) return false;
    WaveShape shape;
    shape.channels = start[4];
    shape.bitsPerSample = start[5];
    shape.frames = loadLe64(start + 6);
    std::vector<uint8_t> prefix, suffix;
    // The prefix must hold at least 44 bytes, because its first 44 are written again at the end
    // for the host.
    if (shape.channels < 1 || shape.channels > 8 ||
        (shape.bitsPerSample != 8 && shape.bitsPerSample != 16 && shape.bitsPerSample != 24) ||
        !readBlock(input, kMaxPrefix, &prefix) || prefix.size() < kHeaderSize ||
        !readBlock(input, kMaxSuffix, &suffix))
        return false;
    // A Vqz entry is smaller than 2 GiB, so no honest stream describes more.
    if (shape.frames == 0 || shape.frames > (uint64_t(1) << 31) / shape.blockAlign()) return false;
    shape.prefixBytes = uint32_t(prefix.size());
    shape.suffixBytes = suffix.size();

    ChunkSink sink(callback, input.size());
    // layoutOf derives blockAlign from channels and bits, the same layout the encoder coded with.
    if (!sink.write(prefix.data(), prefix.size()) || !decodeModelFrames(input, sink, layoutOf(shape), shape.frames))
        return false;
    sink.setDone(input.size());
    return sink.write(suffix.data(), suffix.size()) && sink.write(prefix.data(), kHeaderSize) && sink.flush();
}

}  // namespace norvane::wave
