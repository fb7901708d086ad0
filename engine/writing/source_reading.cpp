// Source statuses as engine error numbers: "File not found", "Error reading file", "File size
// different" for a file that changed while it was read, "User canceled".
#include "engine/writing/source_reading.h"

namespace norvane::engine {

// Ok and SinkFailed leave *failure as it is: readSource has already filled it for a refused sink,
// and that fault is the output's, so it must not be marked sourceOnly. Cancelled also returns
// before sourceOnly is set, so a cancel stops the job instead of just dropping one entry.
void setSourceFailure(SourceStatus status, const std::string& path, WriteFailure* failure) {
    switch (status) {
    case SourceStatus::Ok:
    case SourceStatus::SinkFailed: return;
    case SourceStatus::Cancelled: failure->set(errUserCanceled, path); return;
    case SourceStatus::Missing: failure->set(errFileNotFound, path, sourceStatusText(status)); break;
    case SourceStatus::Unreadable: failure->set(errReadingFile, path, sourceStatusText(status)); break;
    case SourceStatus::Changed: failure->set(errFileSizeDifferent, path, sourceStatusText(status)); break;
    }
    failure->sourceOnly = true;
}

bool openSource(SourceFile& file, const std::string& path, bool followLinks, WriteFailure* failure) {
    const SourceStatus status = file.open(path, followLinks);
    setSourceFailure(status, path, failure);
    return status == SourceStatus::Ok;
}

bool readSource(SourceFile& file, const std::string& path, size_t pieceSize, const SourceFile::Sink& sink,
                DataProgress& progress, const OutputFile* out, WriteFailure* failure) {
    const SourceStatus status =
        file.readAll(pieceSize, sink, [&](uint64_t bytes) { return progress.advance(bytes); });
    // A refused sink is blamed on the output file when it recorded a failure, with that failure's
    // code and file name; otherwise errWritingFile is reported against the source path.
    // setSourceFailure then leaves this untouched.
    if (status == SourceStatus::SinkFailed) {
        if (out && out->failed())
            failure->set(out->failure().code, out->failure().fileName);
        else
            failure->set(errWritingFile, path);
    }
    setSourceFailure(status, path, failure);
    return status == SourceStatus::Ok;
}

}  // namespace norvane::engine
