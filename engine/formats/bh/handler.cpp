// BlakHole (plain and self-extracting): the engine's own reader and writer, traditional ZIP
// encryption. A self-extracting archive keeps its program when it is changed.
#include "engine/formats/handlers.h"
#include "engine/formats/bh/bh_reader.h"

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atBh, .extractor = ExtractorClass::UnBh, .writer = WriterClass::BlakHole, .newArchiveExt = ".bh"},
    {.type = atBhExe, .extractor = ExtractorClass::UnBh},
};
constexpr const char* kPatterns[] = {"*.bh"};

}  // namespace

const FormatHandler kBhHandler = {.name = "bh",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .write = true, .encrypt = true, .packedSizes = true},
                                  .openReader = OpenBhReader,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
