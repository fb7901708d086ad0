// Opens the engine's own reader of RAR 1.5-4.x archives (plain, self-extracting and volume sets).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenRar4Reader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
