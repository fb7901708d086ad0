// ZIP and JAR (with their self-extracting and multi-volume forms): the engine's own reader, the
// ZIP writer (deflate, WinZip AES), the archive comment. The self-extracting JAR and the ZIP set
// spanned over removable disks are listed and tested but not extracted or written.
#include "engine/formats/handlers.h"
#include "engine/formats/zip/zip_reader.h"

namespace norvane::engine {
namespace {

constexpr FormatCapabilities kZipCaps = {
    .read = true, .test = true, .write = true, .encrypt = true, .comment = true, .packedSizes = true};

constexpr TypeRole kZipTypes[] = {
    {.type = atZip, .extractor = ExtractorClass::UnZip, .writer = WriterClass::Zip, .newArchiveExt = ".zip"},
    {.type = atZipExe, .extractor = ExtractorClass::UnZip},
    {.type = atZipMV, .extractor = ExtractorClass::UnZip},
    {.type = atZipDS},
};
constexpr const char* kZipPatterns[] = {"*.zip"};

constexpr TypeRole kJarTypes[] = {
    {.type = atJar, .extractor = ExtractorClass::UnJar, .writer = WriterClass::Jar, .newArchiveExt = ".jar"},
    {.type = atJarExe},
};
constexpr const char* kJarPatterns[] = {"*.jar"};

}  // namespace

const FormatHandler kZipHandler = {
    .name = "zip", .types = kZipTypes, .caps = kZipCaps, .openReader = OpenZipReader, .dialogPatterns = kZipPatterns};
const FormatHandler kJarHandler = {
    .name = "jar", .types = kJarTypes, .caps = kZipCaps, .openReader = OpenZipReader, .dialogPatterns = kJarPatterns};

}  // namespace norvane::engine
