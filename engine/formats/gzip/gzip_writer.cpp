// gzip member: fixed header, FNAME, raw deflate, CRC-32 and ISIZE.
#include "engine/formats/gzip/gzip_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/detect/buffer_tests.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/archive_replacement.h"
#include "common/byte_order.h"
#include "common/crc.h"
#include "engine/writing/deflate_stream.h"
#include "engine/writing/output_file.h"
#include "engine/writing/parallel_deflate.h"
#include "engine/writing/source_reading.h"

namespace norvane::engine::gzip {
namespace {

// Builds gzip files around a deflate stream: header() writes the fixed fields and the file name,
// the raw deflate data follows, and trailer() appends CRC-32 and length. writeGzipFile compresses
// one disk file into a replacement that is committed over the target only after the trailer is
// flushed. writeGzipStream does the same from a file descriptor straight into an OutputFile
// through ParallelDeflate. holdsTarArchive inflates the start of an existing gzip file to look for
// a tar header.
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsUnix = 3;
// Bytes read from the source per step.
constexpr size_t kPiece = 256 * 1024;

std::string header(const std::string& name, time_t mtime, int level) {
    // ID1, ID2 and CM 8 (deflate) begin every member.
    std::string h = "\x1f\x8b\x08";
    h.push_back(static_cast<char>(kFlagName));
    // MTIME has 32 bits; a time of zero, before the epoch or past 2^32-1 is written as 0, which
    // the format reads as no time.
    appendLe32(h, mtime > 0 && mtime <= 0xFFFFFFFF ? static_cast<uint32_t>(mtime) : 0);
    // XFL 2 marks maximum compression and 4 the fastest, as RFC 1952 defines; other levels leave
    // it 0.
    h.push_back(static_cast<char>(level == 9 ? 2 : level == 1 ? 4 : 0));  // XFL
    h.push_back(static_cast<char>(kOsUnix));
    h += name;
    h.push_back('\0');
    return h;
}

std::string trailer(uint32_t crc, uint64_t size) {
    std::string t;
    appendLe32(t, crc);
    // Example: a 5 GiB input of 5,368,709,120 bytes stores 1,073,741,824.
    appendLe32(t, static_cast<uint32_t>(size));  // ISIZE: size modulo 2^32
    return t;
}

int levelFor(const GzipWriteSettings& settings) {
    // Level 0 gives stored deflate blocks, which is how cmStore is carried out in gzip.
    return settings.storeOnly ? 0 : zip::deflateLevel(settings.deflateType);
}

}  // namespace

bool holdsTarArchive(const std::string& gzipPath) {
    // O_NONBLOCK lets open return at once on a FIFO instead of waiting for a writer.
    const int fd = ::open(gzipPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::vector<uint8_t> packed(16 * 1024);
    const ssize_t got = ::pread(fd, packed.data(), packed.size(), 0);
    ::close(fd);
    // An unreadable or empty file is simply not a tar.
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
        // An output failure carries its own code and file name; otherwise a generic writing error
        // is reported.
        failure->set(out.failed() ? out.failure().code : errWritingFile, out.failure().fileName);
        return false;
    };
    const int level = levelFor(settings);
    const size_t slash = source.diskPath.rfind('/');
    // Only the last path component goes into FNAME; a path without a slash is used whole.
    const std::string name = source.diskPath.substr(slash == std::string::npos ? 0 : slash + 1);
    DeflateStream deflater;
    if (!out.write(header(name, source.st.st_mtime, level)) ||
        !deflater.start(level, [&](uint8_t* d, size_t n) { return out.write(d, n); }))
        return failWrite();
    const auto take = [&](uint8_t* data, size_t size) { return deflater.write(data, size); };
    // The trailer afterwards takes the CRC and size from `in`, as gathered while the source was
    // read.
    if (!readSource(in, source.diskPath, kPiece, take, progress, &out, failure)) return false;
    if (!deflater.finish() || !out.write(trailer(in.crc(), in.size())) || !out.flush()) return failWrite();
    // The commit comes only after the trailer is flushed, so an earlier return never puts a
    // partial file in the target's place.
    return replacement.commit(permissionsForReplacing(replacement.targetPath()), nullptr, failure);
}

bool writeGzipStream(int inFd, OutputFile& out, const std::string& name, time_t mtime,
                     const GzipWriteSettings& settings, WriteFailure* failure) {
    const int level = levelFor(settings);
    bool ok = out.write(header(name, mtime, level));
    // Compressed pieces go to out as the deflater delivers them.
    ParallelDeflate deflater(level, [&](const uint8_t* d, size_t n) { return out.write(d, n); });
    Crc32 crc;
    uint64_t size = 0;
    std::vector<uint8_t> piece(kPiece);
    bool readFailed = false;
    for (;;) {
        const ssize_t n = ::read(inFd, piece.data(), piece.size());
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        // After a failure the rest is still read, so that the writing end never waits on us.
        if (!ok) continue;
        // CRC and size count only the bytes handed to the deflater, so they match what was
        // compressed.
        crc.update(piece.data(), static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
        ok = deflater.write(piece.data(), static_cast<size_t>(n));
    }
    // The trailer is still written when reading failed, but the failure is reported below.
    ok = ok && deflater.finish() && out.write(trailer(crc.value(), size)) && out.flush();
    if (ok && !readFailed) return true;
    // An output failure takes precedence over a read failure in the report.
    if (out.failed())
        failure->set(out.failure().code, out.failure().fileName);
    else
        failure->set(readFailed ? errReadingFile : errWritingFile, name);
    return false;
}

}  // namespace norvane::engine::gzip
