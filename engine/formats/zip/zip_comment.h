// The ZIP archive comment: read it, or replace it while every entry and the central directory
// stay byte for byte as they are (only the end record is written again). The comment window
// edits it through the ZIP writer component.
#pragma once

#include <string>

#include "engine/writing/write_failure.h"

namespace norvane::engine::zip {

// The archive comment as stored (bytes). False when the file is not a ZIP archive.
bool readArchiveComment(const std::string& path, std::string* comment, WriteFailure* failure);

// Writes `comment` (at most 65535 bytes; an empty one removes it) through a temporary file in
// tempDir (empty: the archive's folder). makeWritable adds the owner's write permission.
bool replaceArchiveComment(const std::string& path, const std::string& comment,
                           const std::string& tempDir, bool makeWritable, WriteFailure* failure);

}  // namespace norvane::engine::zip
