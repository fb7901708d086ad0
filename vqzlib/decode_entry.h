// Turning one file entry's stored bytes back into the file's bytes in an open target: a straight
// copy for level 0, otherwise the method's DeCompressFile fed from memory or from a work file,
// with the wave codec's header moved back to the front afterwards.
#pragma once

#include "vqzlib/archive_walk.h"

#include <cstdint>
#include <string>

namespace norvane::vqz {

// The extract operation's counters for valueB.
struct ExtractProgress {
    int64_t passedBefore = 0;   // stored bytes of the selected entries before this one
    int64_t selectedTotal = 0;  // stored bytes of all selected file entries
};

// Decoded bytes beyond this many are refused: a damaged or hostile entry cannot grow the target
// past the size its header gives (the wave codec's raw output carries 44 bytes more).
int64_t decodedSizeLimit(const WalkEntry& entry);

// Writes the entry's bytes into targetFd (open for writing, empty). workFolder holds the work
// file when the stored bytes are decoded from a file. False when the entry had to be abandoned;
// what a codec wrote before failing stays in the target.
bool decodeEntry(int archiveFd, const WalkEntry& entry, int targetFd, const std::string& workFolder,
                 const ExtractProgress& progress);

}  // namespace norvane::vqz
