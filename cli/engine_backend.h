// The backend of norvane-cli for every format the multi-format engine reads (ZIP, JAR, tar and
// its compressed forms, gzip, LHA, Cabinet, RAR, UU/XX text, 7z, ISO 9660, cpio, deb, rpm, xar)
// and writes (ZIP, JAR, tar, gzip), driving the engine's components as the window does.
#pragma once

#include "cli/archive_backend.h"

namespace norvane::cli {

// password: tried first on encrypted entries and used for new entries when adding; empty asks
// on the terminal (without echo) when an entry needs one.
std::unique_ptr<ArchiveBackend> makeEngineBackend(const std::string& password);

}  // namespace norvane::cli
