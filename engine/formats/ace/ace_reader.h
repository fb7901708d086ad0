// Opens the engine's reader of ACE 1.0 and 2.0 archives: plain, self-extracting, solid, volume
// sets (name.ace, name.c00, ...) and encrypted entries.
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenAceReader(const ReaderSource& src, ReadError* err);

}  // namespace norvane::engine
