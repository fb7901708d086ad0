// ARJ archives through the engine's own reader: methods 0-4, garbled entries, comments, volume
// sets, self-extracting forms (extracted like the plain ones).
#include "engine/formats/handlers.h"

#include "engine/formats/arj/arj_reader.h"

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atArj, .extractor = ExtractorClass::UnArj},
    {.type = atArjExe, .extractor = ExtractorClass::UnArj},
};
constexpr const char* kPatterns[] = {"*.arj"};

}  // namespace

const FormatHandler kArjHandler = {.name = "arj",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .packedSizes = true},
                                  .openReader = OpenArjReader,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
