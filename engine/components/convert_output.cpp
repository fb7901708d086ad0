// The converter's new archive (see convert_output.h).
#include "engine/components/convert_output.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "engine/model/error_codes.h"

namespace norvane {

ConvertOutput::ConvertOutput(engine::ArchiveFormatWriter& format, std::string path)
    : format_(format), path_(std::move(path)) {}

ConvertOutput::~ConvertOutput() {
    // The compressor thread writes through file_ on fd_, so it is stopped and joined before fd_ is
    // closed.
    stopCompressor();
    if (fd_ >= 0) ::close(fd_);
}

void ConvertOutput::stopCompressor() {
    // Closing the write end gives the compressor end-of-input. The read end is closed only after
    // the join, so the thread never reads a closed descriptor.
    if (pipeOut_ >= 0) ::close(pipeOut_);  // the compressor sees the end and finishes
    pipeOut_ = -1;
    if (compressor_.joinable()) compressor_.join();
    if (pipeIn_ >= 0) ::close(pipeIn_);
    pipeIn_ = -1;
}

bool ConvertOutput::open(const std::string& gzipName, engine::WriteFailure* failure) {
    // With O_EXCL an existing path fails with errCreatingFile instead of being overwritten.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        failure->set(errCreatingFile, path_);
        return false;
    }
    // Without a gzip name the format writes straight to the file. Otherwise it writes into the
    // pipe, and a thread gzips what arrives into the file.
    if (gzipName.empty()) {
        archive_ = std::make_unique<engine::OutputFile>(fd_, path_);
    } else {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            failure->set(errCreatingFile, path_);
            return false;
        }
        pipeIn_ = ends[0];
        pipeOut_ = ends[1];
        compressed_ = true;
        archive_ = std::make_unique<engine::OutputFile>(pipeOut_, path_, engine::OutputFile::Mode::AppendOnly);
        file_ = std::make_unique<engine::OutputFile>(fd_, path_);
        const time_t now = ::time(nullptr);
        // The gzip timestamp is taken once, at open. The thread runs until the pipe's write end is
        // closed.
        compressor_ = std::thread([this, gzipName, now] {
            engine::gzip::writeGzipStream(pipeIn_, *file_, gzipName, now, engine::gzip::GzipWriteSettings{},
                                    &compressorFailure_);
        });
    }
    if (format_.start(*archive_, failure)) return true;
    // If the output itself recorded a failure, its code and file replace what start reported.
    if (archive_->failed()) failure->set(archive_->failure().code, archive_->failure().fileName);
    return false;
}

bool ConvertOutput::add(const engine::SourceItem& item, const std::string& storedName,
                        engine::DataProgress& progress, engine::WriteFailure* failure) {
    return format_.addEntry(item, storedName, *archive_, progress, failure);
}

bool ConvertOutput::close(engine::WriteFailure* failure) {
    // flush runs only when finish succeeded.
    bool ok = format_.finish(*archive_, failure) && archive_->flush();
    if (!ok && archive_->failed()) failure->set(archive_->failure().code, archive_->failure().fileName);
    if (compressed_) {
        stopCompressor();
        // A compressor failure replaces the reported failure only when everything before
        // succeeded, so the first failure is kept.
        if (ok && compressorFailure_.failed()) {
            *failure = compressorFailure_;
            ok = false;
        }
    }
    // fd_ is closed even after a failure, and a close error counts only when all else succeeded.
    // Resetting fd_ keeps the destructor from closing it twice.
    if (::close(fd_) != 0 && ok) {
        failure->set(errWritingFile, path_);
        ok = false;
    }
    fd_ = -1;
    return ok;
}

}  // namespace norvane
