// Opens the engine's BlakHole reader (plain and self-extracting archives).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenBhReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
