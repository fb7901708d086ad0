// Opens the engine's own ZIP reader (ZIP, JAR and their self-extracting forms).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenZipReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
