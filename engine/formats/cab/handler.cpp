// Microsoft Cabinet (stored, MSZIP, Quantum, LZX; cabinet sets; self-extracting) through the
// engine's reader on libmspack.
#include "engine/formats/handlers.h"
#include "engine/formats/cab/cab_reader.h"

namespace norvane::engine {
namespace {
constexpr TArcType kTypes[] = {atCab, atCabExe};
}

const FormatHandler kCabHandler = {"cab", kTypes, {.read = true, .test = true, .write = true}, OpenCabReader};

}  // namespace norvane::engine
