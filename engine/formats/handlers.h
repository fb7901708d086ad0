// The rows each format folder defines; registry.cpp lists them. Internal to formats/.
//
// A format states its row in its own folder, next to its reader:
//
//   constexpr TypeRole kTypes[] = {
//       {.type = atZip, .extractor = ExtractorClass::UnZip, .writer = WriterClass::Zip, .newArchiveExt = ".zip"},
//       {.type = atZipExe, .extractor = ExtractorClass::UnZip},
//   };
//   constexpr const char* kPatterns[] = {"*.zip"};
//   const FormatHandler kZipHandler = {.name = "zip", .types = kTypes,
//       .caps = {.read = true, .test = true, .write = true}, .openReader = OpenZipReader,
//       .dialogPatterns = kPatterns};
//
// and adds one line here and one in registry.cpp's list.
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

extern const FormatHandler kZipHandler;
extern const FormatHandler kJarHandler;
extern const FormatHandler kTarHandler;
extern const FormatHandler kTarGzipHandler;
extern const FormatHandler kTarBzip2Handler;
extern const FormatHandler kTarXzHandler;
extern const FormatHandler kTarZstdHandler;
extern const FormatHandler kGzipHandler;
extern const FormatHandler kLhaHandler;
extern const FormatHandler kArjHandler;
extern const FormatHandler kZooHandler;
extern const FormatHandler kCabHandler;
extern const FormatHandler kRarHandler;
extern const FormatHandler kUueHandler;
extern const FormatHandler kArcHandler;
extern const FormatHandler kAceHandler;
extern const FormatHandler kBhHandler;
extern const FormatHandler k7zHandler;
extern const FormatHandler kIsoHandler;
extern const FormatHandler kCpioHandler;
extern const FormatHandler kDebHandler;
extern const FormatHandler kRpmHandler;
extern const FormatHandler kXarHandler;

}  // namespace norvane::engine
