// ZOO archives through the engine's own reader: methods 0, 1 and 2 along the directory chain.
#include "engine/formats/handlers.h"

#include "engine/formats/zoo/zoo_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {atZoo};

}  // namespace

const FormatHandler kZooHandler = {"zoo", kTypes, {.read = true, .test = true}, OpenZooReader};

}  // namespace norvane::engine
