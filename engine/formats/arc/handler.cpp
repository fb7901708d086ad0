// ARC and PAK archives (with their self-extracting forms): the engine's own reader.
#include "engine/formats/handlers.h"
#include "engine/formats/arc/arc_reader.h"

namespace norvane::engine {
namespace {
// PAK and the self-extracting forms are extracted like plain ARC rather than not at all.
constexpr TypeRole kTypes[] = {
    {.type = atArc, .extractor = ExtractorClass::UnArc},
    {.type = atArcExe, .extractor = ExtractorClass::UnArc},
    {.type = atPak, .extractor = ExtractorClass::UnArc},
    {.type = atPakExe, .extractor = ExtractorClass::UnArc},
};
constexpr const char* kPatterns[] = {"*.arc", "*.pak"};
}  // namespace

const FormatHandler kArcHandler = {.name = "arc",
                                   .types = kTypes,
                                   .caps = {.read = true, .test = true, .packedSizes = true},
                                   .openReader = OpenArcReader,
                                   .dialogPatterns = kPatterns};

}  // namespace norvane::engine
