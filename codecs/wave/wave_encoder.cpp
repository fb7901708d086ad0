// The sound model over a canonical PCM wave file, streamed from the file to the host's callback.
#include "codecs/wave/wave_encoder.h"

#include "codecs/support/range_coder.h"
#include "codecs/support/stop_check.h"
#include "codecs/wave/pcm_samples.h"
#include "codecs/wave/sound_model.h"
#include "codecs/wave/wave_format.h"
#include "common/codec_io.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvane::wave {
namespace {

// Once the buffered stream reaches this size it is handed to the host and the buffer emptied.
constexpr size_t kOutputPiece = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends x in little-endian order; used for the prefix and suffix lengths.
void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

bool compressWave(const char* path, ChunkCallback callback) {
    if (!path) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    struct stat st {};
    // Only regular files are taken, because st_size fixes where the suffix starts and how many
    // frames findSamples counts.
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t fileSize = uint64_t(st.st_size);
    const int fd = fileno(file.get());

    // Reads up to kMaxPrefix + 64 bytes, so any prefix findSamples accepts lies inside head and
    // can be copied straight from it.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(fileSize, kMaxPrefix + 64)));
    WaveShape shape;
    if (pread(fd, head.data(), head.size(), 0) != ssize_t(head.size()) ||
        !findSamples(head.data(), head.size(), fileSize, &shape))
        return false;

    std::vector<uint8_t> out(kStreamMagic, kStreamMagic + 4);
    out.push_back(uint8_t(shape.channels));
    out.push_back(uint8_t(shape.bitsPerSample));
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(shape.frames >> (8 * i)));
    putLe32(out, shape.prefixBytes);
    out.insert(out.end(), head.begin(), head.begin() + shape.prefixBytes);
    putLe32(out, uint32_t(shape.suffixBytes));
    if (shape.suffixBytes) {
        const size_t at = out.size();
        out.resize(at + shape.suffixBytes);
        // The suffix is the last suffixBytes of the file, everything after the last whole frame.
        if (pread(fd, out.data() + at, shape.suffixBytes, off_t(fileSize - shape.suffixBytes)) !=
            ssize_t(shape.suffixBytes))
            return false;
    }

    const PcmLayout layout = layoutOf(shape);
    codec::StopCheck stop(callback, fileSize);
    SoundModel model(layout);
    // The range encoder appends to out after the fixed fields, so the first piece the host
    // receives starts with them.
    codec::RangeEncoder rc(&out);
    constexpr size_t kFramesPerRead = 4096;
    std::vector<uint8_t> raw(kFramesPerRead * layout.blockAlign);
    std::vector<int32_t> samples(kFramesPerRead * layout.channels);
    // pread leaves the file offset where it was, so the stream is moved to the first sample before
    // fread starts.
    if (std::fseek(file.get(), long(shape.prefixBytes), SEEK_SET) != 0) return false;
    uint64_t framesLeft = shape.frames;
    uint64_t consumed = shape.prefixBytes;
    while (framesLeft > 0) {
        // At most 4096 frames per read; for stereo 16-bit that is 4096 * 4 = 16384 bytes.
        const size_t frames = size_t(std::min<uint64_t>(framesLeft, kFramesPerRead));
        const size_t bytes = frames * layout.blockAlign;
        if (std::fread(raw.data(), 1, bytes, file.get()) != bytes) return false;
        unpackSamples(raw.data(), frames * layout.channels, layout.bitsPerSample, samples.data());
        // Frames are coded strictly in file order, one model call per frame.
        for (size_t f = 0; f < frames; ++f) model.code<codec::RangeEncoder, false>(rc, &samples[f * layout.channels]);
        consumed += bytes;
        framesLeft -= frames;
        // Output goes over in pieces of about 256 KiB; in between the host still hears often.
        if (out.size() >= kOutputPiece) {
            // A false reply means the host asked to stop.
            if (!stop.report(consumed, out.data(), out.size())) return false;
            out.clear();
        } else if (!stop.poll(consumed)) {
            return false;
        }
    }
    // Flushes the range coder's pending bytes into out before the last report, which gives the
    // whole file size as done.
    rc.finish();
    stop.report(fileSize, out.data(), out.size());
    return true;
}

}  // namespace norvane::wave
