// gzip member: fixed header, FNAME, raw deflate, CRC-32 and ISIZE.
#include "engine/formats/gzip/gzip_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/crc.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/archive_replacement.h"
#include "common/byte_order.h"
#include "engine/writing/deflate_stream.h"
#include "engine/writing/output_file.h"

namespace norvane::engine::gzip {
namespace {

constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsUnix = 3;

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

bool writeGzipFile(const SourceItem& source, const std::string& target, const std::string& tempDir,
                   const GzipWriteSettings& settings, DataProgress& progress,
                   WriteFailure* failure) {
    const int in = ::open(source.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) ::close(in);
        failure->set(errOpeningFile, source.diskPath);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};

    ArchiveReplacement replacement;
    if (!replacement.begin(target, tempDir, failure)) return false;
    OutputFile out(replacement.fd(), replacement.tempPath());
    auto failWrite = [&]() {
        failure->set(out.failed() ? out.failure().code : errWritingFile, out.failure().fileName);
        return false;
    };
    const int level = settings.storeOnly ? 0 : zip::deflateLevel(settings.deflateType);
    DeflateStream deflater;
    if (!out.write(header(source, level)) ||
        !deflater.start(level, [&](uint8_t* d, size_t n) { return out.write(d, n); }))
        return failWrite();

    Crc32 crc;
    uint64_t total = 0;
    std::vector<uint8_t> buf(256 * 1024);
    while (true) {
        const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure->set(errReadingFile, source.diskPath);
            return false;
        }
        if (n == 0) break;
        crc.update(buf.data(), static_cast<size_t>(n));
        total += static_cast<uint64_t>(n);
        if (!progress.advance(static_cast<uint64_t>(n))) {
            failure->set(errUserCanceled, source.diskPath);
            return false;
        }
        if (!deflater.write(buf.data(), static_cast<size_t>(n))) return failWrite();
    }
    std::string trailer;
    appendLe32(trailer, crc.value());
    appendLe32(trailer, static_cast<uint32_t>(total));  // ISIZE: size modulo 2^32
    if (!deflater.finish() || !out.write(trailer) || !out.flush()) return failWrite();

    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : defaultFileMode();
    return replacement.commit(mode, nullptr, failure);
}

}  // namespace norvane::engine::gzip
