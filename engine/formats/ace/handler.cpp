// ACE archives (with their self-extracting form): the engine's own reader.
#include "engine/formats/handlers.h"
#include "engine/formats/ace/ace_reader.h"

namespace norvane::engine {
namespace {
constexpr TArcType kTypes[] = {atAce, atAceExe};
}

const FormatHandler kAceHandler = {"ace", kTypes, {.read = true, .test = true, .encrypt = false}, OpenAceReader};

}  // namespace norvane::engine
