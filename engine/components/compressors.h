// The writer components (compressors) by class and by archive type, as the format rows assign
// them. A type whose row names no writer gets none: nothing is written for it.
#pragma once

#include <memory>
#include <string>

#include "engine/components/comp_base.h"
#include "engine/formats/registry.h"

namespace norvane {

// The compressor of a class, or null for None and for classes not built yet.
std::unique_ptr<TCompBase> NewCompressor(engine::WriterClass writer);

// The compressor that changes an existing archive of the type, or null.
std::unique_ptr<TCompBase> NewCompressorFor(TArcType type);

// The compressor that makes a new archive named path (by its extension: ".zip", ".jar", ".tar",
// ".gz", ...), or null when no format makes archives of that name.
std::unique_ptr<TCompBase> NewCompressorForNewArchive(const std::string& path);

}  // namespace norvane
