// A seekable GOutputStream over the engine's OutputFile, so that libgcab writes a cabinet straight
// into the temporary archive of an update (it goes back to complete headers it wrote early).
// Writing at a position before the end overwrites, at the end appends.
#pragma once

#include <gio/gio.h>

#include "engine/writing/output_file.h"

namespace norvane::engine::cab {

// A new reference to a stream that writes into out from its current position on. out must
// outlive the stream.
GOutputStream* newOutputFileStream(OutputFile& out);

}  // namespace norvane::engine::cab
