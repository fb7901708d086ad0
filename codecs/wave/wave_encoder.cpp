// FLAC encoding of a canonical PCM wave file, streamed from the file to the host's callback.
#include "codecs/wave/wave_encoder.h"

#include "codecs/wave/pcm_samples.h"
#include "codecs/wave/wave_format.h"
#include "common/codec_io.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvane::wave {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};

FLAC__StreamEncoderWriteStatus writeToSink(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t, uint32_t, void* client) {
    auto* sink = static_cast<ChunkSink*>(client);
    return sink->write(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                      : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

int flacLevelForOption(int option) {
    static constexpr int kLevels[] = {0, 3, 5, 8};
    return kLevels[std::clamp(option, 1, 4) - 1];
}

bool compressWave(const char* path, int option, ChunkCallback callback) {
    if (!path) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    struct stat st {};
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t fileSize = uint64_t(st.st_size);

    uint8_t header[kHeaderSize];
    PcmLayout layout;
    if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize ||
        !parseCanonicalHeader(header, fileSize, &layout))
        return false;

    std::vector<uint8_t> prefix(kStreamMagic, kStreamMagic + 4);
    prefix.insert(prefix.end(), header, header + kHeaderSize);
    putLe32(prefix, layout.tailBytes());
    if (layout.tailBytes()) {
        const size_t at = prefix.size();
        prefix.resize(at + layout.tailBytes());
        if (pread(fileno(file.get()), prefix.data() + at, layout.tailBytes(),
                  off_t(fileSize - layout.tailBytes())) != ssize_t(layout.tailBytes()))
            return false;
    }

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> enc(FLAC__stream_encoder_new());
    if (!enc) return false;
    FLAC__StreamEncoder* e = enc.get();
    // Not the streamable subset, so every sample rate a wave file can name is accepted.
    bool ok = FLAC__stream_encoder_set_streamable_subset(e, false) &&
              FLAC__stream_encoder_set_channels(e, layout.channels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, layout.bitsPerSample) &&
              FLAC__stream_encoder_set_sample_rate(e, layout.sampleRate) &&
              FLAC__stream_encoder_set_compression_level(e, uint32_t(flacLevelForOption(option))) &&
              // Exact, so the stream header is right without seeking back to patch it. (Its MD5
              // stays unset for the same reason; the archive's CRC-32 guards the stored bytes.)
              FLAC__stream_encoder_set_total_samples_estimate(e, layout.frames());
    if (!ok) return false;

    ChunkSink sink(callback, int64_t(fileSize));
    if (!sink.write(prefix.data(), prefix.size())) return false;
    if (FLAC__stream_encoder_init_stream(e, writeToSink, nullptr, nullptr, nullptr, &sink) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    constexpr size_t kFramesPerRead = 4096;
    std::vector<uint8_t> raw(kFramesPerRead * layout.blockAlign);
    std::vector<int32_t> samples(kFramesPerRead * layout.channels);
    uint64_t framesLeft = layout.frames();
    uint64_t consumed = kHeaderSize;
    while (ok && framesLeft > 0) {
        const size_t frames = size_t(std::min<uint64_t>(framesLeft, kFramesPerRead));
        const size_t bytes = frames * layout.blockAlign;
        if (std::fread(raw.data(), 1, bytes, file.get()) != bytes) {
            ok = false;
            break;
        }
        unpackSamples(raw.data(), frames * layout.channels, layout.bitsPerSample, samples.data());
        consumed += bytes;
        sink.setDone(int64_t(consumed));
        ok = FLAC__stream_encoder_process_interleaved(e, samples.data(), uint32_t(frames));
        framesLeft -= frames;
    }
    // finish() flushes the last frame; it must run even after a failure to release the encoder.
    ok = FLAC__stream_encoder_finish(e) && ok;
    sink.setDone(int64_t(fileSize));
    return ok && sink.flush();
}

}  // namespace norvane::wave
