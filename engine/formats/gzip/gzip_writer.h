// Writing one file as a gzip file (RFC 1952): the header names the file (FNAME) and carries its
// modification time, the data is deflated at the writer's strength (stored blocks for cmStore,
// the only way gzip can store), the trailer holds CRC-32 and size. The file is written beside the
// target and takes its name when complete, so an existing target survives a failure.
#pragma once

#include <string>

#include "engine/model/enums.h"
#include "engine/writing/output_file.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::gzip {

struct GzipWriteSettings {
    bool storeOnly = false;
    TDeflateType deflateType = dtDeflateN;
};

// Whether the gzip file holds a tar archive (a .tar.gz): its first bytes are a tar header.
bool holdsTarArchive(const std::string& gzipPath);

bool writeGzipFile(const SourceItem& source, const std::string& target, const std::string& tempDir,
                   const GzipWriteSettings& settings, DataProgress& progress,
                   WriteFailure* failure);

// Compresses everything read from inFd, up to its end, into out as one gzip member whose header
// names `name` with modification time mtime: the compressing end of a pipe, deflating on every
// core. After a failure the rest is still read, so the writer on the other end is never left
// waiting.
bool writeGzipStream(int inFd, OutputFile& out, const std::string& name, time_t mtime,
                     const GzipWriteSettings& settings, WriteFailure* failure);

}  // namespace norvane::engine::gzip
