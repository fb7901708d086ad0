// Opens the engine's own reader of LHA/LZH archives (plain and self-extracting).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenLhaReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
