// libImageLib.so: the picture codec (method 3 of the Vqz format) and its TIFF probe.
// The kind of picture is told by its first bytes, not its name. Stored stream:
//   "NIM1" | kind ('J' JPEG, 'B' bitmap, 'P' PNG, 'T' TIFF) | the kind's record
// JPEG and TIFF come back byte for byte; bitmaps and PNGs (which reach the codec only in the
// lossy image mode) come back as files of the same format, size and pixel layout, possibly of
// another length. Anything else is refused, and the host stores it by another method.
#include "codecs/image/bmp_picture.h"
#include "codecs/image/image_limits.h"
#include "codecs/image/jpeg_picture.h"
#include "codecs/image/jxl_coding.h"
#include "codecs/image/png_picture.h"
#include "codecs/image/tiff_picture.h"
#include "codecs/support/host_output.h"
#include "codecs/support/stop_check.h"
#include "common/codec_io.h"
#include "norvane/codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace norvane::image {
namespace {

constexpr char kMagic[4] = {'N', 'I', 'M', '1'};

using CompressFn = bool (*)(const std::vector<uint8_t>&, int, std::vector<uint8_t>*);
using DecompressFn = bool (*)(const uint8_t*, size_t, std::vector<uint8_t>*);

struct PictureKind {
    char tag;
    CompressFn compress;
    DecompressFn decompress;
};

constexpr PictureKind kKinds[] = {
    {'J', compressJpeg, decompressJpeg},
    {'B', compressBmp, decompressBmp},
    {'P', compressPng, decompressPng},
    {'T', compressTiff, decompressTiff},
};

const PictureKind* sniff(const std::vector<uint8_t>& f) {
    auto starts = [&](const char* sig, size_t n) {
        return f.size() >= n && std::memcmp(f.data(), sig, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return &kKinds[0];
    if (starts("BM", 2)) return &kKinds[1];
    if (starts("\x89PNG\r\n\x1A\n", 8)) return &kKinds[2];
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return &kKinds[3];
    return nullptr;
}

// Hands a finished buffer to the host in pieces, with progress rising along with it.
bool deliver(const std::vector<uint8_t>& bytes, ChunkCallback callback, int64_t inputTotal) {
    ChunkSink sink(callback, inputTotal);
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        sink.setDone(int64_t(double(inputTotal) * double(at + n) / double(bytes.size())));
        if (!sink.write(bytes.data() + at, n) || !sink.flush()) return false;
    }
    sink.setDone(inputTotal);
    return bytes.empty() ? sink.flush() : true;
}

bool compressPicture(const COMPRESS_PARA_STRUCT* para, ChunkCallback callback) {
    auto file = std::make_shared<std::vector<uint8_t>>();
    if (!para || !readWholeFile(para->sourcePath, file.get(), kMaxSourceBytes)) return false;
    const PictureKind* kind = sniff(*file);
    if (!kind) return false;
    // libjxl codes a picture in one call: it runs aside, and a stop leaves it to give up alone.
    codec::StopCheck stop(callback, file->size());
    auto stored = std::make_shared<std::vector<uint8_t>>(kMagic, kMagic + 4);
    stored->push_back(uint8_t(kind->tag));
    const auto code = [file, stored, compress = kind->compress, option = int(para->option)] {
        return compress(*file, option, stored.get());
    };
    return runAside([&] { return stop.poll(0); }, code) && deliver(*stored, callback, int64_t(file->size()));
}

bool decompressPicture(const DECOMPRESS_PARA_STRUCT* para, ChunkCallback callback) {
    StoredInput input(para);
    auto stored = std::make_shared<std::vector<uint8_t>>();
    if (!input.ok() || !input.readRest(stored.get()) || stored->size() < 5 ||
        std::memcmp(stored->data(), kMagic, 4) != 0)
        return false;
    for (const PictureKind& kind : kKinds)
        if (kind.tag == char((*stored)[4])) {
            // libjxl decodes in one call too: aside, polled like the coding.
            auto file = std::make_shared<std::vector<uint8_t>>();
            const auto decode = [stored, file, decompress = kind.decompress] {
                return decompress(stored->data() + 5, stored->size() - 5, file.get());
            };
            codec::HostPoll poll(callback, stored->size());
            return runAside([&] { return poll(0); }, decode) && deliver(*file, callback, int64_t(stored->size()));
        }
    return false;
}

}  // namespace
}  // namespace norvane::image

extern "C" CODEC_API int32_t NORVANE_STDCALL CompressFile(COMPRESS_PARA_STRUCT* para,
                                                          ChunkCallback callback) {
    try {
        return norvane::image::compressPicture(para, callback) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL DeCompressFile(DECOMPRESS_PARA_STRUCT* para,
                                                            ChunkCallback callback) {
    try {
        return norvane::image::decompressPicture(para, callback) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" CODEC_API int32_t NORVANE_STDCALL ProbeTiff(const char* path, int32_t* takeIt) {
    try {
        const bool taken = norvane::image::tiffIsTaken(path);
        if (takeIt) *takeIt = taken ? 1 : 0;
        return taken ? 1 : 0;
    } catch (...) {
        if (takeIt) *takeIt = 0;
        return 0;
    }
}
