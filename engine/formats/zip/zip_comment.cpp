// Comment access through the end record found by the update reader.
#include "engine/formats/zip/zip_comment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/formats/zip/zip_update_directory.h"
#include "engine/writing/archive_replacement.h"
#include "common/byte_order.h"
#include "engine/writing/output_file.h"

namespace norvane::engine::zip {
namespace {

class OpenArchive {
public:
    explicit OpenArchive(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) ::fstat(fd_, &st_);
    }
    ~OpenArchive() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    const struct stat& st() const { return st_; }

private:
    int fd_;
    struct stat st_ {};
};

bool load(const OpenArchive& file, const std::string& path, StoredArchive* archive,
          WriteFailure* failure) {
    if (file.fd() < 0) {
        failure->set(errOpeningFile, path);
        return false;
    }
    if (!readStoredArchive(file.fd(), static_cast<uint64_t>(file.st().st_size), archive, failure)) {
        if (failure->fileName.empty()) failure->fileName = path;
        return false;
    }
    if (archive->empty) {
        failure->set(errHeaderNotFound, path);
        return false;
    }
    return true;
}

}  // namespace

bool readArchiveComment(const std::string& path, std::string* comment, WriteFailure* failure) {
    OpenArchive file(path);
    StoredArchive archive;
    if (!load(file, path, &archive, failure)) return false;
    *comment = archive.comment;
    return true;
}

bool replaceArchiveComment(const std::string& path, const std::string& comment,
                           const std::string& tempDir, bool makeWritable, WriteFailure* failure) {
    if (comment.size() > kMax16) {
        failure->set(errWritingFile, path, "comment longer than 65535 bytes");
        return false;
    }
    OpenArchive file(path);
    StoredArchive archive;
    if (!load(file, path, &archive, failure)) return false;

    std::string end;
    end.resize(kEndSize);
    if (::pread(file.fd(), end.data(), kEndSize, static_cast<off_t>(archive.endRecordOffset)) !=
        static_cast<ssize_t>(kEndSize)) {
        failure->set(errReadingFile, path);
        return false;
    }
    storeLe16(reinterpret_cast<uint8_t*>(end.data()) + 20, static_cast<uint16_t>(comment.size()));

    ArchiveReplacement replacement;
    if (!replacement.begin(path, tempDir, failure)) return false;
    OutputFile out(replacement.fd(), replacement.tempPath());
    if (!out.copyFrom(file.fd(), 0, archive.endRecordOffset) || !out.write(end) ||
        !out.write(comment) || !out.flush()) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    const mode_t mode = (file.st().st_mode & 07777) | (makeWritable ? S_IWUSR : 0);
    return replacement.commit(mode, nullptr, failure);
}

}  // namespace norvane::engine::zip
