// Opens the engine's own reader of ARJ archives (plain, self-extracting and volume sets).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenArjReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
