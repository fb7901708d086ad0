// Opens the engine's Cabinet reader (single cabinets, cabinet sets, self-extracting forms).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenCabReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
