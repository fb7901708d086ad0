// ARC and PAK archives (with their self-extracting forms): the engine's own reader.
#include "engine/formats/handlers.h"
#include "engine/formats/arc/arc_reader.h"

namespace norvane::engine {
namespace {
constexpr TArcType kTypes[] = {atArc, atArcExe, atPak, atPakExe};
}

const FormatHandler kArcHandler = {"arc", kTypes, {.read = true, .test = true}, OpenArcReader};

}  // namespace norvane::engine
