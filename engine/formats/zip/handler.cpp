// ZIP and JAR (with their self-extracting and multi-volume forms): the engine's own reader.
#include "engine/formats/handlers.h"
#include "engine/formats/zip/zip_reader.h"

namespace norvane::engine {
namespace {
constexpr TArcType kTypes[] = {atZip, atZipExe, atJar, atJarExe, atZipMV, atZipDS};
}

const FormatHandler kZipHandler = {"zip", kTypes, {.read = true, .test = true, .write = true, .encrypt = true},
                                   OpenZipReader};

}  // namespace norvane::engine
