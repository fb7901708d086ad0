// The one list of format handlers, chosen by archive type. A handler states what the engine can do
// with its format (as data) and opens its reader. Type detection itself is the procedure of
// engine/detect; when it recognises nothing, libarchive's bidders name the engine-only types.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/model/enums.h"
#include "engine/detect/arc_type.h"
#include "engine/detect/detect.h"
#include "engine/formats/reader.h"

namespace norvane::engine {

using ReaderFactory = std::unique_ptr<ArchiveReader> (*)(const ReaderSource&, ReadError*);

struct FormatCapabilities {
    bool read = false;     // list and extract
    bool test = false;     // integrity test (decode and check every entry)
    bool write = false;    // an existing archive can be changed
    bool encrypt = false;  // entries can be password protected
};

struct FormatHandler {
    const char* name;
    std::span<const TArcType> types;
    FormatCapabilities caps;
    ReaderFactory openReader;
};

// The handler for a type, or null when the engine has none.
const FormatHandler* HandlerForType(TArcType type);

// The type of a file as the components see it: the detection procedure first; when that finds
// no archive, libarchive's bidders decide among the engine-only formats. startOffset is where
// readers start (0 when nothing set it).
Detection DetectForEngine(const std::string& path);

}  // namespace norvane::engine
