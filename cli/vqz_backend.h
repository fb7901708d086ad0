// The Vqz archive backend of norvane-cli, on libVqzLib.so.
#pragma once

#include "cli/archive_backend.h"

namespace norvane::cli {

std::unique_ptr<ArchiveBackend> makeVqzBackend();

// VqzTestFiles' result code in words.
std::string explainTestCode(int code);

}  // namespace norvane::cli
