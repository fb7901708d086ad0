// LHA/LZH archives through the engine's own reader (header levels 0-3, every method of
// engine/lzh) and writer (TLha: -lh5-/-lh6-/stored, level 2 headers). Self-extracting forms
// are read like the plain ones; only plain archives are changed.
#include "engine/formats/handlers.h"

#include "engine/formats/lha/lha_reader.h"

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atLha, .extractor = ExtractorClass::UnLha, .writer = WriterClass::Lha, .newArchiveExt = ".lha"},
    {.type = atLhaExe, .extractor = ExtractorClass::UnLha},
    {.type = atLzh, .extractor = ExtractorClass::UnLha, .writer = WriterClass::Lha, .newArchiveExt = ".lzh"},
    {.type = atLzhExe, .extractor = ExtractorClass::UnLha},
};
constexpr const char* kPatterns[] = {"*.lha", "*.lzh"};

}  // namespace

const FormatHandler kLhaHandler = {.name = "lha",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .write = true, .packedSizes = true},
                                  .openReader = OpenLhaReader,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
