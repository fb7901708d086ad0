// ARJ archives through the engine's own reader: methods 0-4, garbled entries, comments, volume
// sets, self-extracting forms.
#include "engine/formats/handlers.h"

#include "engine/formats/arj/arj_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {atArj, atArjExe};

}  // namespace

const FormatHandler kArjHandler = {"arj", kTypes, {.read = true, .test = true}, OpenArjReader};

}  // namespace norvane::engine
