// ACE archives (with their self-extracting form): the engine's own reader.
#include "engine/formats/handlers.h"
#include "engine/formats/ace/ace_reader.h"

namespace norvane::engine {
namespace {
// The self-extracting form is extracted like a plain one rather than not at all.
constexpr TypeRole kTypes[] = {
    {.type = atAce, .extractor = ExtractorClass::UnACE},
    {.type = atAceExe, .extractor = ExtractorClass::UnACE},
};
constexpr const char* kPatterns[] = {"*.ace"};
}  // namespace

const FormatHandler kAceHandler = {.name = "ace",
                                   .types = kTypes,
                                   .caps = {.read = true, .test = true, .packedSizes = true},
                                   .openReader = OpenAceReader,
                                   .dialogPatterns = kPatterns};

}  // namespace norvane::engine
