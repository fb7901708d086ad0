// Runs one change of an archive for any format: reads the old directory, applies the update
// rules of the writer's Switch, writes a temporary archive, puts it in place and, for a move,
// removes the sources. The old archive is never touched unless the whole job succeeded.
//
// Rules: swAdd adds every source; a source whose name is already in the archive replaces that
// entry when OnReplaceFile agrees (in place, so the entry keeps its position). swRefresh only
// replaces entries whose file on disk is newer (DOS time resolution: 2 s) and adds nothing new.
// swMove is swAdd followed by removing the added files from disk (to the desktop trash with
// doAllowUndo). swDelete drops the entries FileSpec names. Two sources with the same name ask
// OnRenameDupeFile; a source skipped through OnBegin leaves the archive's entry as it was.
// The count of files processed counts files only, never folder entries: the window compares
// it with its count of file records to tell whether everything was deleted.
//
// A source that is missing, cannot be read or changes while it is read is left out and reported
// (OnError with the file's name); an entry it was to replace stays as it was, and the rest of the
// job goes on. A failure of the archive itself (disk full, cancel) leaves the archive unchanged.
#pragma once

#include <string>
#include <vector>

#include "engine/model/enums.h"
#include "engine/writing/update_job.h"

namespace norvane::engine {

struct UpdateRequest {
    std::string archivePath;
    std::string tempDir;
    TSwitch mode = swAdd;
    std::vector<SourceItem> sources;          // add, refresh, move
    std::vector<std::string> deletePatterns;  // delete
    bool recurseDirs = true;
    // The user agreed to write a read-only archive: it becomes writable by its owner.
    bool makeWritable = false;
    // daSysDate: the archive keeps the time of the write; daMaxFileDate: it takes the time of its
    // newest entry; daFileDate: an existing archive keeps the time it had before.
    TDateAttribute dateAttribute = daSysDate;
    TDeleteOptions deleteOptions = doAllowUndo;
};

struct UpdateResult {
    bool ok = false;       // false: the job failed or was cancelled (reported through error())
    bool written = false;  // a new archive took the place of the old one
    int processed = 0;     // files added, replaced or deleted
    int leftOut = 0;       // sources that were missing, unreadable or changed while read
};

UpdateResult runArchiveUpdate(ArchiveFormatWriter& format, const UpdateRequest& request,
                              UpdateEvents& events);

// Removes source files after a move: to the desktop trash with doAllowUndo, for good with
// doFinal; then removes the folders the move emptied, up to the folder its FileSpec line named.
// A file that cannot go is reported (25180) and left in place.
void removeMovedSources(const std::vector<const SourceItem*>& moved, TDeleteOptions options,
                        UpdateEvents& events);

}  // namespace norvane::engine
