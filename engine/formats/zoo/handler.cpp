// ZOO archives through the engine's own reader: methods 0, 1 and 2 along the directory chain.
#include "engine/formats/handlers.h"

#include "engine/formats/zoo/zoo_reader.h"

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atZoo, .extractor = ExtractorClass::UnZoo},
};
constexpr const char* kPatterns[] = {"*.zoo"};

}  // namespace

const FormatHandler kZooHandler = {.name = "zoo",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .packedSizes = true},
                                  .openReader = OpenZooReader,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
