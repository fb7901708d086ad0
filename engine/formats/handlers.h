// The handler rows each format folder defines; registry.cpp lists them. Internal to formats/.
#pragma once

#include "engine/formats/registry.h"

namespace norvane::engine {

extern const FormatHandler kZipHandler;
extern const FormatHandler kTarHandler;
extern const FormatHandler kGzipHandler;
extern const FormatHandler kLhaHandler;
extern const FormatHandler kCabHandler;
extern const FormatHandler kRarHandler;
extern const FormatHandler kUueHandler;
extern const FormatHandler kMiscHandler;
extern const FormatHandler kArcHandler;
extern const FormatHandler kAceHandler;

}  // namespace norvane::engine
