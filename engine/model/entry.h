// The per-entry record that listers, extractors and writers present while they walk an archive,
// and the rules the program relies on to show it: the attribute text, the ratio, the date-time.
// Records are plain values; a component's current entry is valid during the event that shows it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/detect/arc_type.h"

namespace norvane {

// Days since 1899-12-30 00:00 with the time of day as the fraction, in local time.
using TDateTime = double;

TDateTime DateTimeFromUnix(time_t t);
TDateTime DateTimeFromDos(uint32_t dosDateTime);
time_t UnixFromDateTime(TDateTime value);
// The DOS date and time of a local date-time (no time-zone lookup; 1980 to 2107).
uint32_t DosFromDateTime(TDateTime value);

// Host systems as ZIP records them (LHA, RAR and the others are mapped onto these numbers).
inline constexpr uint8_t kHostDos = 0, kHostUnix = 3, kHostNtfs = 11, kHostUnknown = 255;

// The encrypted bit of the DOS-form attributes.
inline constexpr uint32_t kDosAttrEncrypted = 0x4000;

struct TArcEntry {
    // The stored name with its folder part, exactly as stored (decoded to UTF-8 when the archive
    // holds another code page); separators may be '/' or '\'.
    std::string FileName;
    // The name's bytes as stored when the format leaves their code page open and they are not
    // UTF-8 (FileName holds them decoded in the code page chosen for the archive); else empty.
    std::string RawName;
    // DOS form (0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20 archive, 0x4000
    // encrypted), or Unix mode bits for ACE and RAR entries made on Unix (HostOS kHostUnix).
    uint32_t ExternalAttr = 0;
    TDateTime DateTime = 0;
    // Stored size; an encrypted ZIP entry does not count its 12-byte encryption header.
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    uint32_t CRC = 0;
    bool Encrypted = false;
    uint8_t HostOS = kHostDos;
    // The format's own method code and its usual name ("Deflate", "-lh5-", "Stored", ...).
    uint16_t MethodCode = 0;
    std::string MethodName;
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint16_t InternalAttr = 0;

    // What the engine itself needs beyond the record the window shows.
    bool IsDirectory = false;
    bool IsSymlink = false;
    bool IsHardlink = false;
    std::string LinkTarget;     // symbolic or hard link target, as stored (UTF-8)
    uint32_t UnixMode = 0;      // permission bits when the format records them, else 0
    time_t ModTime = 0;         // the same instant as DateTime
    int64_t HeaderOffset = 0;   // where the entry's header starts in the archive file
    bool CrcIsDataCrc32 = false;  // CRC is the CRC-32 of the whole unpacked data (checkable)

    // Space saved in percent (ArchiveRatio of the sizes).
    int Ratio() const;
};

// Names a record from bytes stored in a code page the format does not state: UTF-8 stays as it
// is, anything else is decoded from `encoding` (GBK when empty) and kept in RawName.
void SetStoredName(TArcEntry* entry, std::string_view stored, const std::string& encoding);
// The same for formats whose paths use DOS's '\\' as the separator: it becomes '/' once the name
// is decoded, when no '\\' can be the second byte of a double-byte character any more.
void SetStoredPath(TArcEntry* entry, std::string_view stored, const std::string& encoding);
std::string DecodeStoredPath(std::string_view stored, const std::string& encoding);

// (unpacked - packed) * 100 / unpacked to the nearest whole number, halves to even; 0 when
// unpacked is 0 or packed is not smaller.
int ArchiveRatio(uint64_t unpacked, uint64_t packed);

// The attribute text of an entry: empty for a non-archive type; ten characters "drwxrwxrwx" for
// ACE and RAR entries made on Unix; otherwise five characters "arshe"-style, where "a" becomes
// "d" for a folder and "h" becomes "e" for an encrypted entry. Absent attributes show `fill`.
std::string AttributeText(TArcType type, uint32_t externalAttr, uint8_t hostOS, char fill = '_');

}  // namespace norvane
