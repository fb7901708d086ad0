// The engine writers' use of the common source reader: a source's fate as a WriteFailure (a
// source that is missing, unreadable or changed while read marks the failure sourceOnly, so the
// job leaves that entry out instead of failing), and the read loop with the job's progress.
#pragma once

#include <string>

#include "common/source_file.h"
#include "engine/writing/output_file.h"
#include "engine/writing/update_job.h"

namespace norvane::engine {

// Opens item's file; false with *failure set (sourceOnly) when it cannot be opened.
bool openSource(SourceFile& file, const std::string& path, bool followLinks, WriteFailure* failure);

// Reads the whole source into sink, counting progress (false from it cancels). False with
// *failure set: sourceOnly for the source's own faults, the output's failure when sink refused
// (out may be null when the sink writes elsewhere), 25443 when cancelled.
bool readSource(SourceFile& file, const std::string& path, size_t pieceSize, const SourceFile::Sink& sink,
                DataProgress& progress, const OutputFile* out, WriteFailure* failure);

// A further pass over a file whose bytes the job has counted already: only the question whether
// to go on reaches the job's progress.
class UncountedPass : public DataProgress {
public:
    explicit UncountedPass(DataProgress& counted) : counted_(counted) {}
    bool advance(uint64_t) override { return counted_.advance(0); }

private:
    DataProgress& counted_;
};

// The failure a source status stands for.
void setSourceFailure(SourceStatus status, const std::string& path, WriteFailure* failure);

}  // namespace norvane::engine
