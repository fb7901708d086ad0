// The ZIP reader's view of the directory: the central records as the shared parser reads them
// (engine/detect/zip_structure.h), and, when the end record or the central directory is missing
// or damaged, a walk over the local headers. Offsets here are absolute positions in the file:
// data in front of the archive (a self-extracting stub) is accounted for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/detect/zip_structure.h"
#include "engine/io/file_source.h"

namespace norvane::engine {

using ZipEntryInfo = detect::ZipCentralEntry;

struct ZipDirectory {
    std::vector<ZipEntryInfo> entries;
    std::string comment;        // raw bytes
    int64_t commentOffset = 0;  // absolute, 0 when there is no end record
    int64_t directoryAt = 0;    // where the central directory starts (the end of the entries' data)
    bool endFound = false;
    bool centralFound = false;  // the central directory was read completely
    bool localFound = false;    // entries came from local headers (recovery)
    uint16_t diskNumber = 0;    // non-zero: the last part of a split or spanned set
};

// The file (or the joined parts of a split set) as the shared parser reads it.
class FileSourceBytes : public detect::ZipBytes {
public:
    explicit FileSourceBytes(const FileSource& file) : file_(file) {}
    int64_t size() const override { return file_.size(); }
    bool read(int64_t offset, void* out, size_t n) const override { return file_.readExact(offset, out, n); }
    int64_t partStart(uint32_t disk) const override {
        if (file_.partCount() <= 1) return -1;
        return disk < static_cast<uint32_t>(file_.partCount()) ? file_.partStart(static_cast<int>(disk)) : -1;
    }

private:
    const FileSource& file_;
};

// Reads the end record and the central directory. False when either is missing or damaged;
// *dir then holds what was found (endFound, the comment) for the caller's recovery.
bool ReadCentralDirectory(const FileSource& file, int64_t startOffset, ZipDirectory* dir);

// Recovery: walks the local headers from startOffset on. True when at least one was found.
bool ScanLocalHeaders(const FileSource& file, int64_t startOffset, ZipDirectory* dir);

}  // namespace norvane::engine
