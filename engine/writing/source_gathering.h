// Turns a writer's FileSpec (paths on disk) into the list of files and folders to add, with the
// name each gets inside the archive. This is where RecurseDirs, IncludeHiddenDirs,
// StoreEmptySubDirs, Attributes, ExcludeSpec and the eight StoredDirNames modes take effect.
//
// FileSpec lines: a folder ("/data/pics/", or an existing folder without the slash) means every
// file in it; a wildcard in the last component ("/data/*.txt") means the matching files in that
// folder (and, with RecurseDirs, in its subfolders); anything else names one file. "*.*" matches
// every name, dotted or not, as users of the original platform expect. Relative lines are taken
// from the current folder.
//
// Stored names (always '/'-separated, never absolute, folders end with '/'):
//   sdNone                            the file name only
//   sdAbsolute, sdAbsoluteNoDrv,
//   sdAbsoluteNoRoot                  the full path without its leading '/': on this platform the
//                                     root is the only "drive", and archive formats forbid
//                                     absolute names, so the three modes agree
//   sdRelative                        relative to the folder the line names (its own folder for a
//                                     file or a pattern)
//   sdRelativeStoreStart              as sdRelative, but a folder line keeps the folder's own name
//   sdExplorer_Auto                   relative to the base folder: the folder of the first line
//                                     (the parent folder when that line is a folder)
//   sdExplorer_UserDefineDefaultDir   relative to DefaultDir (the automatic base when empty)
// A file outside the base folder keeps its full path without the leading '/'.
//
// Filters: hidden files (dot names) need fsHidden and read-only files fsReadOnly in Attributes;
// hidden folders met while recursing are entered only with IncludeHiddenDirs (a folder named by
// a line is always taken). Links to folders are never entered, so a walk cannot loop.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/model/enums.h"

namespace norvane::engine {

struct SourceItem {
    std::string diskPath;
    std::string storedName;  // '/' separators; folders end with '/'
    struct stat st {};       // of the link itself when isLink, else of the file
    bool isLink = false;     // a symbolic link kept as a link (formats that store links)
    std::string linkTarget;
    // The folder named by the FileSpec line this item was found under (empty for a file or a
    // pattern line): after a move, emptied folders up to and including it are removed.
    std::string lineFolder;

    bool isFolder() const { return S_ISDIR(st.st_mode); }
};

struct GatherOptions {
    std::vector<std::string> fileSpec;
    std::vector<std::string> excludeSpec;  // file-name or path patterns to leave out
    bool recurseDirs = true;
    bool storeEmptySubDirs = false;
    bool includeHiddenDirs = false;
    TztvFileAttrs attributes{fsZeroAttr, fsReadOnly, fsArchive, fsCompressed, fsEncrypted};
    TStoredDirNames storedDirNames = sdRelative;
    std::string defaultDir;
    // ZIP and gzip store what a link points to; tar stores the link itself.
    bool keepLinks = false;
    // Files never added, by device and inode: the archive being written.
    std::vector<std::pair<dev_t, ino_t>> leaveOut;
};

struct GatherEvents {
    std::function<void(const std::string& folder)> recurseDir;
    std::function<void(int code, const std::string& file)> error;
};

// The items in FileSpec order (folders walked in name order), each disk path at most once.
std::vector<SourceItem> gatherSources(const GatherOptions& options, const GatherEvents& events);

}  // namespace norvane::engine
