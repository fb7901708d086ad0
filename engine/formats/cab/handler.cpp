// Microsoft Cabinet (stored, MSZIP, Quantum, LZX; cabinet sets; self-extracting) through the
// engine's reader on libmspack.
#include "engine/formats/handlers.h"
#include "engine/formats/cab/cab_reader.h"

namespace norvane::engine {
namespace {

// TMakeCab writes plain cabinets. A cabinet inside a program is listed and tested, as the
// window's table has it, and never rewritten (the program would be lost).
constexpr TypeRole kTypes[] = {
    {.type = atCab, .extractor = ExtractorClass::UnCab, .writer = WriterClass::MakeCab, .newArchiveExt = ".cab"},
    {.type = atCabExe},
};
constexpr const char* kPatterns[] = {"*.cab"};

}  // namespace

const FormatHandler kCabHandler = {.name = "cab",
                                   .types = kTypes,
                                   .caps = {.read = true, .test = true, .write = true},
                                   .openReader = OpenCabReader,
                                   .dialogPatterns = kPatterns};

}  // namespace norvane::engine
