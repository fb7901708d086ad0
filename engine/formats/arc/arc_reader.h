// Opens the engine's reader of ARC and PAK archives (plain and self-extracting), and tells whether
// a file is one: the type detection knows only some of the first bytes an ARC archive can start
// with (a squeezed or packed first member is not among them).
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

std::unique_ptr<ArchiveReader> OpenArcReader(const ReaderSource& src, ReadError* err);

// True when the file starts with a well-formed chain of ARC member headers.
bool LooksLikeArcArchive(const std::string& path);

}  // namespace norvane::engine
