// gzip member: fixed header, FNAME, raw deflate, CRC-32 and ISIZE.
#include "engine/formats/gzip/gzip_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/detect/buffer_tests.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/archive_replacement.h"
#include "common/byte_order.h"
#include "engine/writing/deflate_stream.h"
#include "engine/writing/output_file.h"
#include "engine/writing/source_reading.h"

namespace norvane::engine::gzip {
namespace {

constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsUnix = 3;
constexpr size_t kPiece = 256 * 1024;

std::string header(const SourceItem& source, int level) {
    std::string h = "\x1f\x8b\x08";
    h.push_back(static_cast<char>(kFlagName));
    const time_t mtime = source.st.st_mtime;
    appendLe32(h, mtime > 0 && mtime <= 0xFFFFFFFF ? static_cast<uint32_t>(mtime) : 0);
    h.push_back(static_cast<char>(level == 9 ? 2 : level == 1 ? 4 : 0));  // XFL
    h.push_back(static_cast<char>(kOsUnix));
    const size_t slash = source.diskPath.rfind('/');
    h += source.diskPath.substr(slash == std::string::npos ? 0 : slash + 1);
    h.push_back('\0');
    return h;
}

}  // namespace

bool holdsTarArchive(const std::string& gzipPath) {
    const int fd = ::open(gzipPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::vector<uint8_t> packed(16 * 1024);
    const ssize_t got = ::pread(fd, packed.data(), packed.size(), 0);
    ::close(fd);
    if (got <= 0) return false;
    // Two tar blocks are enough to see the header (a volume label may come first).
    std::vector<uint8_t> plain(2 * 512 + 1);
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
    zs.next_in = packed.data();
    zs.avail_in = static_cast<uInt>(got);
    zs.next_out = plain.data();
    zs.avail_out = static_cast<uInt>(plain.size());
    int status = Z_OK;
    while (status == Z_OK && zs.avail_out > 0 && zs.avail_in > 0) status = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = plain.size() - zs.avail_out;
    inflateEnd(&zs);
    return detect::LooksLikeTar(plain.data(), produced, static_cast<int64_t>(produced));
}

bool writeGzipFile(const SourceItem& source, const std::string& target, const std::string& tempDir,
                   const GzipWriteSettings& settings, DataProgress& progress,
                   WriteFailure* failure) {
    SourceFile in;
    if (!openSource(in, source.diskPath, true, failure)) return false;

    ArchiveReplacement replacement;
    if (!replacement.begin(target, tempDir, failure)) return false;
    OutputFile out(replacement.fd(), replacement.targetPath());
    auto failWrite = [&]() {
        failure->set(out.failed() ? out.failure().code : errWritingFile, out.failure().fileName);
        return false;
    };
    const int level = settings.storeOnly ? 0 : zip::deflateLevel(settings.deflateType);
    DeflateStream deflater;
    if (!out.write(header(source, level)) ||
        !deflater.start(level, [&](uint8_t* d, size_t n) { return out.write(d, n); }))
        return failWrite();
    const auto take = [&](uint8_t* data, size_t size) { return deflater.write(data, size); };
    if (!readSource(in, source.diskPath, kPiece, take, progress, &out, failure)) return false;
    std::string trailer;
    appendLe32(trailer, in.crc());
    appendLe32(trailer, static_cast<uint32_t>(in.size()));  // ISIZE: size modulo 2^32
    if (!deflater.finish() || !out.write(trailer) || !out.flush()) return failWrite();
    return replacement.commit(permissionsForReplacing(replacement.targetPath()), nullptr, failure);
}

}  // namespace norvane::engine::gzip
