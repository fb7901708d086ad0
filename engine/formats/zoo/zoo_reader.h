// Opens the engine's own reader of ZOO archives.
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenZooReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
