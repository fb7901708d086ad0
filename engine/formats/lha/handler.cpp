// LHA/LZH archives through the engine's own reader (header levels 0-3, every method of
// engine/lzh) and writer.
#include "engine/formats/handlers.h"

#include "engine/formats/lha/lha_reader.h"

namespace norvane::engine {
namespace {

constexpr TArcType kTypes[] = {atLha, atLhaExe, atLzh, atLzhExe};

}  // namespace

const FormatHandler kLhaHandler = {"lha", kTypes, {.read = true, .test = true, .write = true}, OpenLhaReader};

}  // namespace norvane::engine
