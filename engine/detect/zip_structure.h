// The one parser of a ZIP archive's directory (ZIP application note 4.3.12 - 4.3.16, 4.5): the end
// record, the zip64 end record its locator names, where the central directory lies, and the
// central records with the extra fields a reader needs. The type detection, the reader and the
// updater all read the directory through here; each applies its own policy to what it finds. It
// lives with the detection because the detection (and libArcProbe) may depend on nothing above it.
// Both signature forms are accepted: "PK" and the protected-header "PL".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane::detect {

// Positional reads of the file - or of the joined parts of a split set - that holds the archive.
class ZipBytes {
public:
    virtual ~ZipBytes() = default;
    virtual int64_t size() const = 0;
    // Exactly n bytes at offset; false when the file ends first or on an error.
    virtual bool read(int64_t offset, void* out, size_t n) const = 0;
    // Where part `disk` of a split set starts in the joined bytes; -1 when the bytes are one file.
    virtual int64_t partStart(uint32_t disk) const {
        (void)disk;
        return -1;
    }
};

// "PK" or "PL", then b2 b3.
inline bool isZipSignature(const uint8_t* p, uint8_t b2, uint8_t b3) {
    return p[0] == 'P' && (p[1] == 'K' || p[1] == 'L') && p[2] == b2 && p[3] == b3;
}

struct ZipEnd {
    int64_t position = -1;       // the classic end record
    int64_t zip64Position = -1;  // the zip64 end record, -1 when there is none
    bool zip64Named = false;     // a zip64 locator stands in front of the end record
    uint32_t disk = 0, directoryDisk = 0;
    uint64_t entryCount = 0, directorySize = 0;
    uint64_t directoryOffset = 0;  // as recorded: from the archive's start (or its part's)
    bool needsZip64 = false;       // a classic field holds the value that sends readers to zip64
    std::string comment;           // raw bytes
    int64_t commentOffset = 0;

    bool spanned() const { return disk != 0 || directoryDisk != 0; }
    // The directory ends where the zip64 end record (or else the end record) begins.
    int64_t directoryEnd() const { return zip64Position >= 0 ? zip64Position : position; }
};

// Looks backwards through the last `window` bytes of the file (never below offset `from`) for the
// end record; takes the zip64 end record its locator names (at the recorded place, or right
// before the locator when data in front of the archive shifts it). commentMustFit: a record
// whose comment would run past the end of the file is a stray signature and passed over.
bool FindZipEnd(const ZipBytes& file, int64_t from, int64_t window, bool commentMustFit, ZipEnd* end);

struct ZipDirectoryPlace {
    int64_t at = 0;     // where the first central record is
    int64_t shift = 0;  // added to every recorded offset: the bytes in front of the archive
};

// Where the central directory lies: right in front of the (zip64) end record, the difference to
// the recorded offset being data in front of the archive; in a split set, where the end record
// says. False when it does not fit or does not start with a central record (an empty directory
// of an empty archive excepted).
bool LocateZipDirectory(const ZipBytes& file, const ZipEnd& end, ZipDirectoryPlace* place);

struct ZipCentralEntry {
    std::string rawName;
    std::string unicodeName;  // from the 0x7075 extra field when it matches the raw name
    std::string extra;        // the central extra field as stored
    std::string comment;
    uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, internalAttr = 0;
    uint32_t dosTime = 0, crc = 0, externalAttr = 0;
    uint64_t packedSize = 0, unpackedSize = 0;
    uint64_t recordedOffset = 0;  // the local header's offset as recorded (zip64 applied)
    int64_t localOffset = 0;      // where the local header really is in the bytes read
    uint32_t diskStart = 0;       // the part of a split set holding the local header
    bool zip64Missing = false;    // a field sends readers to zip64, which does not supply it
    int64_t unixMtime = 0;        // from the extended-timestamp field; 0 when absent
    // WinZip AES (method 99): strength 1-3, version 1 (AE-1) or 2 (AE-2), the real method.
    uint8_t aesStrength = 0;
    uint16_t aesVersion = 0, aesMethod = 0;

    bool encrypted() const { return flags & 0x0001; }
    bool strongEncryption() const { return flags & 0x0040; }
    bool utf8() const { return flags & 0x0800; }
    uint16_t realMethod() const { return method == 99 ? aesMethod : method; }
};

// Reads the central records in order into *entries. True when the records fill the directory
// exactly; false when they stop early (a bad signature, a record running past the directory) -
// *entries then holds the records read before.
bool ReadZipCentralRecords(const ZipBytes& file, const ZipEnd& end, const ZipDirectoryPlace& place,
                           std::vector<ZipCentralEntry>* entries);

// The extra fields a reader needs (zip64 sizes and offset, Unicode path, timestamp, AES) from the
// central (central = true) or a local extra field. Zip64 values replace only the fields that hold
// 0xFFFFFFFF, as the application note orders them.
void ParseZipExtraFields(const uint8_t* extra, size_t length, bool central, ZipCentralEntry* e);

// A local header: its fixed fields and where its data begins.
struct ZipLocalHeader {
    uint16_t versionNeeded = 0, flags = 0, method = 0;
    uint32_t dosTime = 0, crc = 0;
    uint64_t packedSize = 0, unpackedSize = 0;
    std::string rawName;
    std::string extra;
    int64_t dataAt = 0;
};

// The local header at offset; false when there is none (signature) or it runs past the end.
bool ReadZipLocalHeader(const ZipBytes& file, int64_t offset, ZipLocalHeader* header);

}  // namespace norvane::detect
