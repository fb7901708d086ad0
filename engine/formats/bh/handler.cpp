// BlakHole (plain and self-extracting): the engine's own reader and writer, traditional ZIP
// encryption.
#include "engine/formats/handlers.h"
#include "engine/formats/bh/bh_reader.h"

namespace norvane::engine {
namespace {
constexpr TArcType kTypes[] = {atBh, atBhExe};
}

const FormatHandler kBhHandler = {"bh", kTypes, {.read = true, .test = true, .write = true, .encrypt = true},
                                  OpenBhReader};

}  // namespace norvane::engine
