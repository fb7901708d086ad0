// The engine's verdict on a file: the archive type enumeration, the fixed display name of each
// type and which types are archives at all. What the engine can do with each type (write, test)
// is stated by the format rows of engine/formats/registry.h.
// Values are stored and compared as numbers elsewhere, so they are never renumbered.
#pragma once

#include <cstdint>

namespace norvane {

enum TArcType : uint8_t {
    atNA = 0,           // no archive (no file, or not yet examined)
    atUnsupported = 1,  // recognised but not supported
    atFileOpenErr = 2,  // opening the file failed
    atUnknown = 3,      // not recognised
    atAce = 4,
    atAceExe = 5,
    atArc = 6,
    atArcExe = 7,
    atArj = 8,
    atArjExe = 9,
    atBh = 10,
    atBhExe = 11,
    atCab = 12,
    atCabExe = 13,
    atGZip = 14,
    atHA = 15,
    atJar = 16,
    atJarExe = 17,
    atLha = 18,
    atLhaExe = 19,
    atLzh = 20,
    atLzhExe = 21,
    atMsGZ = 22,
    atPak = 23,
    atPakExe = 24,
    atRar = 25,
    atRarExe = 26,
    atTar = 27,
    atTarGZip = 28,
    atUUE = 29,
    atZip = 30,
    atZipExe = 31,
    atZipDS = 32,  // ZIP set spanned over removable disks
    atZipMV = 33,  // ZIP multi-volume set
    atZoo = 34,

    // Formats the engine reads through libarchive beyond the classic list. The type detection
    // never reports these; the engine assigns them when detection found no archive and a
    // libarchive reader accepted the file.
    at7z = 35,
    atTarBZip2 = 36,
    atTarXz = 37,
    atTarZstd = 38,
    atIso = 39,
    atCpio = 40,
    atDeb = 41,
    atRpm = 42,
    atXar = 43,
};

// One past the highest defined value.
inline constexpr int kArcTypeCount = 44;

// The fixed display name of a type: ten characters padded with blanks, except "Not avail. "
// (eleven) and the MsGZ name (four letters, five blanks, a tab). The window matches substrings
// such as "ZIP" or "SFX" in these names, so they are kept character for character.
// Unknown values give an empty string. The pointer is to static storage.
const char* ArchiveTypeName(TArcType type);

// Every type except atNA, atUnsupported, atFileOpenErr and atUnknown (and values outside the
// enumeration) is an archive type, the self-extracting ones and multi-volume ZIP included.
bool IsArchiveType(TArcType type);

// The types beyond the classic list (at7z and after): their commands follow what the engine can
// do with them rather than rules on their names.
bool IsEngineOnlyType(TArcType type);

}  // namespace norvane
