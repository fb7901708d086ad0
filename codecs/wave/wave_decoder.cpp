// FLAC decoding of a stored wave stream. Everything read from the stream is checked against the
// wave header stored in front of it, so a damaged or hostile stream can neither produce more
// sound data than the header announces nor change the sample layout on the way.
#include "codecs/wave/wave_decoder.h"
#include "common/byte_order.h"

#include "codecs/wave/pcm_samples.h"
#include "codecs/wave/wave_format.h"
#include "common/codec_io.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <memory>
#include <vector>

namespace norvane::wave {
namespace {

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

struct DecodeState {
    StoredInput* input;
    ChunkSink* sink;
    PcmLayout layout;
    uint64_t framesWritten = 0;
    bool failed = false;
    std::vector<uint8_t> frameBytes;
};

FLAC__StreamDecoderReadStatus readStored(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                         size_t* bytes, void* client) {
    auto* s = static_cast<DecodeState*>(client);
    *bytes = s->input->read(buffer, *bytes);
    if (s->input->failed()) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                  : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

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
    const uint32_t bytesPerSample = l.bitsPerSample / 8;
    s->frameBytes.resize(size_t(n) * l.blockAlign);
    uint8_t* out = s->frameBytes.data();
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < l.channels; ++c, out += bytesPerSample)
            packSample(channels[c][i], l.bitsPerSample, out);
    s->framesWritten += n;
    s->sink->setDone(s->input->position());
    if (!s->sink->write(s->frameBytes.data(), s->frameBytes.size()))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
    auto* s = static_cast<DecodeState*>(client);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& info = m->data.stream_info;
    if (info.channels != s->layout.channels || info.bits_per_sample != s->layout.bitsPerSample)
        s->failed = true;
}

void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<DecodeState*>(client)->failed = true;
}


}  // namespace

bool decompressWave(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback callback) {
    StoredInput input(para);
    if (!input.ok()) return false;

    uint8_t prefix[kStreamPrefix];
    if (input.read(prefix, sizeof prefix) != sizeof prefix ||
        std::memcmp(prefix, kStreamMagic, 4) != 0)
        return false;
    const uint8_t* header = prefix + 4;
    DecodeState state{&input, nullptr, {}, 0, false, {}};
    if (!parseCanonicalHeader(header, uint64_t(loadLe32(header + 40)) + kHeaderSize, &state.layout))
        return false;
    const uint32_t tailLength = loadLe32(prefix + 4 + kHeaderSize);
    if (tailLength != state.layout.tailBytes()) return false;
    uint8_t tail[32];  // shorter than one frame: at most 8 channels of 3 bytes
    if (input.read(tail, tailLength) != tailLength) return false;

    ChunkSink sink(callback, input.size());
    state.sink = &sink;
    if (!sink.write(header, kHeaderSize)) return false;

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> dec(FLAC__stream_decoder_new());
    if (!dec ||
        FLAC__stream_decoder_init_stream(dec.get(), readStored, nullptr, nullptr, nullptr, nullptr,
                                         writeFrame, noteMetadata, noteError,
                                         &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    bool ok = FLAC__stream_decoder_process_until_end_of_stream(dec.get());
    FLAC__stream_decoder_finish(dec.get());
    ok = ok && !state.failed && state.framesWritten == state.layout.frames();
    if (!ok) return false;

    sink.setDone(input.size());
    return sink.write(tail, tailLength) && sink.write(header, kHeaderSize) && sink.flush();
}

}  // namespace norvane::wave
