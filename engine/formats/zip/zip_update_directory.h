// Reading an existing ZIP archive for an update: its central directory, where each entry's
// stored bytes (local header, data and data descriptor) lie, the bytes before the first entry
// and the archive comment. Kept entries are copied from these ranges without being decoded, so
// every range is checked against the file before the update starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/zip/zip_writer_records.h"
#include "engine/writing/write_failure.h"

namespace norvane::engine::zip {

struct StoredEntry {
    CentralRecord central;  // localHeaderOffset is where the range starts in the old file
    uint64_t rawSize = 0;   // local header + data (+ data descriptor)
};

struct StoredArchive {
    std::vector<StoredEntry> entries;
    uint64_t prefixSize = 0;   // bytes before the first entry (a stub), kept as they are
    std::string comment;
    uint64_t endRecordOffset = 0;  // where the classic end record starts
    bool empty = true;             // a zero-length file: a new archive
};

// False with *failure set for an archive that is damaged, spans disks, or whose directory
// disagrees with its local headers.
bool readStoredArchive(int fd, uint64_t fileSize, StoredArchive* archive, WriteFailure* failure);

// The name as the lister shows it: as stored with the UTF-8 flag, from a matching Unicode path
// field, else decoded from the archive's code page (`encoding`; GBK when empty).
std::string shownName(const CentralRecord& record, const std::string& encoding = {});
// The name's bytes are in a code page the archive does not state (no flag, no Unicode path field,
// not UTF-8): the names the archive's code page is chosen from.
bool nameInCodePage(const CentralRecord& record);

}  // namespace norvane::engine::zip
