// Turning one file entry's stored bytes back into the file's bytes: a straight copy for level 0,
// otherwise the method's DeCompressFile fed from memory or from a work file, with the wave codec's
// header moved back to the front afterwards. The stored bytes are checked against the header's
// CRC-32 as they are read, and what comes out against the header's original size, so that an
// entry is only ever called good when its bytes are the ones that were added.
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

enum class DecodeOutcome {
    Ok,
    BadCrc,        // the stored bytes differ from the header's CRC-32
    BadData,       // the decoder failed, or the bytes it gave differ in number from the header's
    Unreadable,    // the archive could not be read, or a work file not written
    WriteFailed,   // the target could not take the bytes (disk full, ...)
    Stopped,       // the caller answered 0 to a progress event
};

// Decodes the entry into targetFd (open for writing, empty). targetFd < 0 decodes without
// writing, only to check (the test). With progress, evProgress is raised as the bytes come; without
// it no event is raised. The decoded bytes must number the header's original size; only a
// picture from the image codec may come out shorter (the lossy image mode restores a picture that
// may pack tighter than the original), never longer. workFolder holds the work file when the stored bytes go to the codec
// from a file. Anything but Ok leaves the target's content undefined: the caller discards it.
DecodeOutcome decodeEntry(int archiveFd, const WalkEntry& entry, int targetFd, const std::string& workFolder,
                          const ExtractProgress* progress);

}  // namespace norvane::vqz
