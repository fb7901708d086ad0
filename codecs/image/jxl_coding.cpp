// libjxl calls for the image codec. The decoders check every size the stream declares against
// what the stored header promised before libjxl is given an output buffer, and take one still
// frame only; so a hostile stream cannot make them allocate beyond the codec's limits.
#include "codecs/image/jxl_coding.h"

#include "codecs/image/image_limits.h"
#include "codecs/support/stop_check.h"

#include <jxl/decode_cxx.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <atomic>
#include <memory>

namespace norvane::image {
namespace {

// The give-up flag of the job this thread runs, or null outside any GiveUpScope. It is
// thread_local, so each thread sees only its own job's flag.
thread_local const std::atomic<bool>* t_giveUp = nullptr;

// While one lives, the libjxl coders that this thread starts take no further step once giveUp
// is true: libjxl then fails, so that coding which nobody waits for any more ends soon.
class GiveUpScope {
public:
    // The outer pointer is saved and restored on destruction, so scopes nest. Copying is deleted
    // because two copies would both restore on exit.
    explicit GiveUpScope(const std::atomic<bool>& giveUp) : previous_(t_giveUp) { t_giveUp = &giveUp; }
    ~GiveUpScope() { t_giveUp = previous_; }
    GiveUpScope(const GiveUpScope&) = delete;
    GiveUpScope& operator=(const GiveUpScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// libjxl's thread pool behind a check of the thread's give-up flag: each parallel step of the
// coder goes through the runner, and a runner error ends the coding.
struct Runner {
    JxlThreadParallelRunnerPtr pool;
    const std::atomic<bool>* giveUp = nullptr;

    static JxlParallelRetCode run(void* self, void* opaque, JxlParallelRunInit init, JxlParallelRunFunction func,
                                  uint32_t start, uint32_t end) {
        const auto* r = static_cast<const Runner*>(self);
        // Checked once per parallel call, before any work reaches the pool: a call already running
        // finishes, and the next one fails.
        if (r->giveUp && r->giveUp->load()) return JXL_PARALLEL_RET_RUNNER_ERROR;
        return JxlThreadParallelRunner(r->pool.get(), opaque, init, func, start, end);
    }
};

std::unique_ptr<Runner> makeRunner() {
    auto runner = std::make_unique<Runner>();
    runner->pool = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    // Copies the calling thread's current flag, so the runner obeys whatever GiveUpScope is active
    // where makeRunner is called; one made outside any scope never gives up.
    runner->giveUp = t_giveUp;
    if (!runner->pool) return nullptr;
    return runner;
}

bool drainEncoder(JxlEncoder* enc, Bytes* out) {
    // Starts at 64 KiB and doubles on each JXL_ENC_NEED_MORE_OUTPUT: a 300 KiB stream grows the
    // buffer through 64, 128, 256 and 512 KiB, then is trimmed to the bytes written.
    out->resize(1 << 16);
    uint8_t* next = out->data();
    size_t avail = out->size();
    JxlEncoderStatus st;
    while ((st = JxlEncoderProcessOutput(enc, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
        // The offset is taken before resizing, because resize may move the data and leave next
        // dangling.
        const size_t used = size_t(next - out->data());
        out->resize(out->size() * 2);
        next = out->data() + used;
        avail = out->size() - used;
    }
    out->resize(size_t(next - out->data()));
    return st == JXL_ENC_SUCCESS;
}

bool setEffort(JxlEncoderFrameSettings* fs, int effort) {
    // Clamped to libjxl's range 1..9 so that an out-of-range effort still codes: 0 becomes 1, 12
    // becomes 9.
    return JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_EFFORT,
                                            effort < 1 ? 1 : effort > 9 ? 9 : effort) ==
           JXL_ENC_SUCCESS;
}

// Width and height from the JPEG's frame header; false when there is none before the first scan.
bool jpegDimensions(const Bytes& j, uint32_t* width, uint32_t* height) {
    // The SOI marker FF D8 must come first; the frame header is then sought segment by segment.
    if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return false;
    size_t p = 2;
    while (p + 4 <= j.size()) {
        if (j[p] != 0xFF) return false;
        const uint8_t marker = j[p + 1];
        // A run of FF bytes before a marker is padding, skipped one byte at a time.
        if (marker == 0xFF) {  // fill byte
            ++p;
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker, so a segment spans 2
        // + length bytes from p. A segment that runs past the file is refused.
        const size_t length = size_t(j[p + 2]) << 8 | j[p + 3];
        if (length < 2 || p + 2 + length > j.size()) return false;
        // The SOF markers are C0 to CF, except C4 (DHT), C8 (reserved) and CC (DAC), which share
        // that range.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
        if (sof) {
            // An SOF body holds precision, then height, then width. With length 7, the width's low
            // byte sits at p + 8, the segment's last byte.
            if (length < 7) return false;
            *height = uint32_t(j[p + 5]) << 8 | j[p + 6];
            *width = uint32_t(j[p + 7]) << 8 | j[p + 8];
            return true;
        }
        // Entropy-coded data after SOS has no length prefix, so the walk cannot step over it.
        if (marker == 0xDA) return false;  // a scan before any frame header
        p += 2 + length;
    }
    return false;
}

}  // namespace

bool runAside(const std::function<bool()>& keepGoing, std::function<bool()> job) {
    // The flag is shared with work, which may still run after a stopped caller has returned, so it
    // lives until both are done.
    auto succeeded = std::make_shared<bool>(false);
    const auto work = [job = std::move(job), succeeded](const std::atomic<bool>& giveUp) {
        // The scope is installed on the worker thread itself, so every runner the job makes there
        // sees giveUp.
        GiveUpScope scope(giveUp);
        *succeeded = job();
    };
    // The flag is read only when codec::runAside returns true.
    return codec::runAside(keepGoing, work) && *succeeded;
}

bool encodePlanes(const uint8_t* samples, uint32_t width, uint32_t height, uint32_t channels,
                  const JxlChoice& choice, Bytes* out) {
    // Sizes are checked before libjxl sees them, so the buffer length width * height * channels
    // below stays within kMaxPixels * 3 bytes.
    if ((channels != 1 && channels != 3) || !dimensionsAllowed(width, height)) return false;
    auto enc = JxlEncoderMake(nullptr);
    auto runner = makeRunner();
    if (!enc || !runner ||
        JxlEncoderSetParallelRunner(enc.get(), Runner::run, runner.get()) !=
            JXL_ENC_SUCCESS)
        return false;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = width;
    info.ysize = height;
    info.bits_per_sample = 8;
    info.num_color_channels = channels;
    // Lossless keeps the samples as they are; lossy codes them perceptually (XYB) as sRGB.
    info.uses_original_profile = choice.lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, channels == 1 ? JXL_TRUE : JXL_FALSE);
    if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(enc.get(), &colour) != JXL_ENC_SUCCESS)
        return false;

    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!fs || !setEffort(fs, choice.effort) ||
        JxlEncoderSetFrameLossless(fs, choice.lossless ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS)
        return false;
    // Only lossy frames get a distance; for lossless ones, choice.distance is never passed.
    if (!choice.lossless && JxlEncoderSetFrameDistance(fs, choice.distance) != JXL_ENC_SUCCESS)
        return false;
    // Interleaved 8-bit samples in native byte order, with rows packed and no alignment padding
    // (0).
    const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Buffer length is width * height * channels: a 640 x 480 RGB picture gives 921600 bytes.
    if (JxlEncoderAddImageFrame(fs, &format, samples, size_t(width) * height * channels) !=
        JXL_ENC_SUCCESS)
        return false;
    JxlEncoderCloseInput(enc.get());
    if (!drainEncoder(enc.get(), out)) return false;

    // Lossy output cannot match the samples, so it is not checked.
    if (!choice.lossless) return true;
    Bytes check;
    // When decoding succeeds, check holds exactly width * height * channels bytes, so std::equal
    // compares the full sample range.
    return decodePlanes(out->data(), out->size(), width, height, channels, &check) &&
           std::equal(check.begin(), check.end(), samples);
}

bool decodePlanes(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                  uint32_t channels, Bytes* out) {
    // Checked first, so the expected buffer size width * height * channels is bounded before the
    // stream is read.
    if ((channels != 1 && channels != 3) || !dimensionsAllowed(width, height)) return false;
    auto dec = JxlDecoderMake(nullptr);
    auto runner = makeRunner();
    if (!dec || !runner ||
        JxlDecoderSetParallelRunner(dec.get(), Runner::run, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FRAME |
                                                 JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        // Frames as stored, so their own sizes can be checked before they are decoded.
        JxlDecoderSetCoalescing(dec.get(), JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return false;
    // The whole stream is given at once. Closing input lets a short stream end through the final
    // branch instead of waiting for more.
    JxlDecoderCloseInput(dec.get());

    const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    int frames = 0;
    bool complete = false;
    for (;;) {
        const JxlDecoderStatus st = JxlDecoderProcessInput(dec.get());
        if (st == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            // Any mismatch with what the caller expects ends decoding here, before a frame or a
            // buffer exists; extra channels such as alpha are refused.
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS ||
                info.xsize != width || info.ysize != height ||
                info.num_color_channels != channels || info.num_extra_channels != 0 ||
                info.have_animation)
                return false;
        } else if (st == JXL_DEC_FRAME) {
            JxlFrameHeader header;
            // A second frame is refused at its header, so at most one frame's pixels are ever
            // written into out.
            if (++frames > 1 || JxlDecoderGetFrameHeader(dec.get(), &header) != JXL_DEC_SUCCESS ||
                header.layer_info.xsize != width || header.layer_info.ysize != height ||
                header.layer_info.crop_x0 != 0 || header.layer_info.crop_y0 != 0)
                return false;
        } else if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t needed = 0;
            // libjxl's own figure must equal the expected size. For example, 100 x 50 grey needs
            // exactly 5000 bytes, and any other value is refused before out is resized.
            if (JxlDecoderImageOutBufferSize(dec.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                needed != size_t(width) * height * channels)
                return false;
            out->resize(needed);
            if (JxlDecoderSetImageOutBuffer(dec.get(), &format, out->data(), out->size()) !=
                JXL_DEC_SUCCESS)
                return false;
        } else if (st == JXL_DEC_FULL_IMAGE) {
            complete = true;
        } else if (st == JXL_DEC_SUCCESS) {
            // Success without a prior full-image event means no pixels were produced, which counts
            // as failure.
            return complete;
        } else {
            return false;  // error, or the stream ends early
        }
    }
}

bool recompressJpeg(const Bytes& jpeg, int effort, Bytes* out) {
    uint32_t width = 0, height = 0;
    // The JPEG's own frame header bounds the size before libjxl parses any of it.
    if (!jpegDimensions(jpeg, &width, &height) || !dimensionsAllowed(width, height)) return false;
    auto enc = JxlEncoderMake(nullptr);
    auto runner = makeRunner();
    // Storing the JPEG metadata is what lets reconstructJpeg rebuild the exact file rather than
    // only its pixels.
    if (!enc || !runner ||
        JxlEncoderSetParallelRunner(enc.get(), Runner::run, runner.get()) !=
            JXL_ENC_SUCCESS ||
        JxlEncoderStoreJPEGMetadata(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS)
        return false;
    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!fs || !setEffort(fs, effort) ||
        JxlEncoderAddJPEGFrame(fs, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS)
        return false;
    JxlEncoderCloseInput(enc.get());
    if (!drainEncoder(enc.get(), out)) return false;
    // libjxl accepts some JPEGs it cannot rebuild exactly; only a verified copy is kept.
    Bytes rebuilt;
    // The rebuild uses the original's length as its limit, so one byte more or less already fails;
    // then the bytes are compared in full.
    return reconstructJpeg(out->data(), out->size(), jpeg.size(), &rebuilt) && rebuilt == jpeg;
}

bool reconstructJpeg(const uint8_t* data, size_t size, size_t expectedSize, Bytes* out) {
    auto dec = JxlDecoderMake(nullptr);
    auto runner = makeRunner();
    if (!dec || !runner ||
        JxlDecoderSetParallelRunner(dec.get(), Runner::run, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_JPEG_RECONSTRUCTION |
                                                 JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return false;
    JxlDecoderCloseInput(dec.get());

    // The buffer has the expected size up front, and libjxl writes into it in place, so
    // expectedSize bounds the output.
    out->assign(expectedSize, 0);
    bool haveBuffer = false, complete = false;
    for (;;) {
        const JxlDecoderStatus st = JxlDecoderProcessInput(dec.get());
        if (st == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS ||
                !dimensionsAllowed(info.xsize, info.ysize) || info.have_animation)
                return false;
        } else if (st == JXL_DEC_JPEG_RECONSTRUCTION) {
            // A second reconstruction event is refused, so the buffer is set only once.
            if (haveBuffer ||
                JxlDecoderSetJPEGBuffer(dec.get(), out->data(), out->size()) != JXL_DEC_SUCCESS)
                return false;
            haveBuffer = true;
        } else if (st == JXL_DEC_FULL_IMAGE) {
            if (!haveBuffer) return false;
            // The release returns the bytes libjxl left unwritten. For example, 1000 expected and
            // 990 written leaves 10, and the JPEG counts as incomplete.
            const size_t unused = JxlDecoderReleaseJPEGBuffer(dec.get());
            complete = unused == 0;  // the rebuilt JPEG has exactly the recorded length
        } else if (st == JXL_DEC_SUCCESS) {
            return complete;
        } else {
            // Also JXL_DEC_JPEG_NEED_MORE_OUTPUT (longer than recorded) and
            // JXL_DEC_NEED_IMAGE_OUT_BUFFER (no reconstruction data in the stream).
            return false;
        }
    }
}

}  // namespace norvane::image
