// Display names and type sets of TArcType, kept as tables indexed by the enumeration value so
// that the names stay exactly as the window expects them.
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

bool IsWritableType(TArcType type) {
    switch (type) {
        case atBh: case atCab: case atGZip: case atJar: case atLha: case atLzh: case atTar:
        case atZip:
            return true;
        default:
            return false;
    }
}

bool IsTestableType(TArcType type) {
    switch (type) {
        case atAce: case atAceExe: case atArc: case atArcExe: case atArj: case atArjExe:
        case atBh: case atBhExe: case atCab: case atCabExe: case atGZip: case atJar:
        case atLha: case atLhaExe: case atLzh: case atLzhExe: case atRar: case atRarExe:
        case atTar: case atUUE: case atZip: case atZipExe: case atZipDS: case atZipMV:
        case atZoo:
        case at7z: case atTarBZip2: case atTarXz: case atTarZstd: case atIso: case atCpio:
        case atDeb: case atRpm: case atXar:
            return true;
        default:
            return false;
    }
}

}  // namespace norvane
