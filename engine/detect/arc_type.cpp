// Display names of TArcType, kept as a table indexed by the enumeration value so that the names
// stay exactly as the window expects them.
#include "engine/detect/arc_type.h"

namespace norvane {

namespace {

constexpr const char* kNames[kArcTypeCount] = {
    "Not avail. ", "Unsupport.", "File Error", "Unknown   ", "ACE       ", "ACE SFX   ",
    "ARC       ",  "ARC SFX   ", "ARJ       ", "ARJ SFX   ", "BH        ", "BH  SFX   ",
    "CAB       ",  "CAB SFX   ", "GZip      ", "HA        ", "Java JAR  ", "JJAR SFX  ",
    "LHA       ",  "LHA SFX   ", "LZH       ", "LZH SFX   ", "MsGZ     \t", "PAK       ",
    "PAK SFX   ",  "RAR       ", "RAR SFX   ", "TAR       ", "TarGzip   ", "UUE       ",
    "ZIP       ",  "ZIP SFX   ", "Zip Span  ", "Zip MVol  ", "ZOO       ",
    // Engine-only types.
    "7Z        ",  "TarBzip2  ", "TarXz     ", "TarZstd   ", "ISO       ", "CPIO      ",
    "DEB       ",  "RPM       ", "XAR       ",
};

bool inRange(TArcType type) { return static_cast<int>(type) < kArcTypeCount; }

}  // namespace

const char* ArchiveTypeName(TArcType type) { return inRange(type) ? kNames[type] : ""; }

bool IsArchiveType(TArcType type) {
    return inRange(type) && type != atNA && type != atUnsupported && type != atFileOpenErr &&
           type != atUnknown;
}

bool IsEngineOnlyType(TArcType type) { return type >= at7z && inRange(type); }

}  // namespace norvane
