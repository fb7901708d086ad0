// The one list of formats. Each format states its facts in one row, kept in the format's own
// folder (formats/<fmt>/handler.cpp) and listed in registry.cpp: the archive types it covers and,
// for each type, the extractor that reads it, the writer that changes it and the extension a new
// archive of it gets; what the engine can honestly do with the format; how its reader opens; and
// the patterns the window's open dialog offers for it. Everything else is derived from the rows:
// the extractor and writer choice of the components, the writable and testable type sets, the
// command-line tool's writer choice, the window's command state and its open-dialog filter.
//
// Type detection itself is the procedure of engine/detect; when it recognises nothing,
// libarchive's bidders name the engine-only types.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/model/enums.h"
#include "engine/detect/arc_type.h"
#include "engine/detect/detect.h"
#include "engine/formats/reader.h"

namespace norvane::engine {

using ReaderFactory = std::unique_ptr<ArchiveReader> (*)(const ReaderSource&, ReadError*);

// The extractor components (TUnZip, ...), by name, so that a row can say which one reads a type
// without the formats knowing the components. components/ makes the object.
enum class ExtractorClass : uint8_t {
    None,  // the type is listed but no extractor takes it
    UnZip, UnJar, UnTar, UnGZip, UnLha, UnCab, UnRar, UUDecode,
    UnArc, UnArj, UnACE, UnBh, UnZoo,
    UnArchive,  // the engine-only formats read through libarchive
};

// The writer components (TZip, ...), by name; components/ makes the object.
enum class WriterClass : uint8_t {
    None,  // no writer changes archives of the type
    Zip, Jar, Tar, GZip, Lha, MakeCab, BlakHole,
};

// What the engine can do with a format. Only claim what the code does.
struct FormatCapabilities {
    bool read = false;         // list and extract
    bool test = false;         // decode and check every entry
    bool write = false;        // a writer makes and changes archives of the format
    bool encrypt = false;      // the writer can protect new entries with a password
    bool comment = false;      // the archive comment can be read and replaced
    bool packedSizes = false;  // the listing gives each entry's own packed size
};

// One archive type of a format and the components that serve it.
struct TypeRole {
    TArcType type = atNA;
    ExtractorClass extractor = ExtractorClass::None;
    WriterClass writer = WriterClass::None;
    // Extension of a new archive of this type (".zip"); null when none is made.
    const char* newArchiveExt = nullptr;
};

// A format's row. Rows are constant data with static storage.
struct FormatHandler {
    const char* name = "";
    std::span<const TypeRole> types;
    FormatCapabilities caps;
    ReaderFactory openReader = nullptr;
    // File-name patterns of the open dialog ("*.zip"), lower case.
    std::span<const char* const> dialogPatterns;
};

// Every row, in the order of the list.
std::span<const FormatHandler* const> AllFormats();

// The row that covers a type, or null when the engine has none.
const FormatHandler* HandlerForType(TArcType type);
// The type's role in its row, or null.
const TypeRole* RoleForType(TArcType type);

// The extractor that reads archives of the type (None when there is none).
ExtractorClass ExtractorClassFor(TArcType type);
// Whether an extractor of the class reads archives of the type: it reads every type that the
// reader of a format it is named for reads (TUnZip reads JAR archives too).
bool ExtractorReadsType(ExtractorClass extractor, TArcType type);
// The writer that changes archives of the type (None when there is none).
WriterClass WriterClassFor(TArcType type);
// The type a new archive gets from its file name's extension (case ignored), atNA when no row
// makes archives with that extension.
TArcType TypeForNewArchive(const std::string& path);

// An existing archive of this type can be added to, refreshed or have entries deleted. For the
// classic types this is their fixed set (BH, CAB, GZip, JAR, LHA, LZH, TAR, ZIP); for the
// engine-only types it is the row's write capability.
bool IsWritableType(TArcType type);
// The integrity test accepts this type: the fixed set for the classic types, the row's test
// capability for the engine-only types.
bool IsTestableType(TArcType type);

// The open dialog's patterns of every row, in row order, each once.
std::vector<std::string> DialogPatterns();

// The type of a file as the components see it: the detection procedure first; when that finds
// no archive, libarchive's bidders decide among the engine-only formats. startOffset is where
// readers start (0 when nothing set it).
Detection DetectForEngine(const std::string& path);

}  // namespace norvane::engine
