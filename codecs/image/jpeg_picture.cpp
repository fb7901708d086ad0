// JPEG recompression record around jxl_coding's JPEG functions.
#include "codecs/image/jpeg_picture.h"

#include "codecs/image/byte_io.h"
#include "codecs/image/coding_options.h"
#include "codecs/image/image_limits.h"

namespace norvane::image {

bool compressJpeg(const std::vector<uint8_t>& file, int option, std::vector<uint8_t>* stored) {
    Bytes jxl;
    // Files above kMaxSourceBytes are refused first, so the length written below always fits a
    // u32.
    if (file.size() > kMaxSourceBytes ||
        !recompressJpeg(file, jpegEffortForOption(option), &jxl))
        return false;
    // The original length comes first, followed by the JPEG XL stream, which runs to the record's
    // end.
    ByteWriter out(stored);
    out.u32(uint32_t(file.size()));
    out.bytes(jxl.data(), jxl.size());
    return true;
}

bool decompressJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>* file) {
    ByteReader in(data, size);
    uint32_t length = 0;
    // The recorded length caps the buffer that reconstructJpeg allocates.
    if (!in.u32(&length) || length > kMaxSourceBytes) return false;
    return reconstructJpeg(in.position(), in.remaining(), length, file);
}

}  // namespace norvane::image
