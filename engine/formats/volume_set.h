// Volume sets whose parts are not all where their naming puts them. A reader walks the parts it
// found beside the first one; when the walk ends with the set going on, the next part is asked
// for through the reader's VolumeQuery (the window and norvane-cli ask the user for its path),
// and the walk starts again over the longer set. A No leaves the set short and says so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/formats/reader.h"
#include "engine/io/file_source.h"
#include "engine/io/volumes.h"

namespace norvane::engine {

// The conventional name of part n of a set (0: the first part); empty when the naming has none.
using VolumeNaming = std::function<std::string(int n)>;

// Asks query for the part expected at `expected` (volumeId: how the set counts it) until the
// answer names a regular file that is none of `taken`. Empty when there is no query, the answer
// is No, or a few answers in a row named nothing usable.
std::string AskForVolume(const VolumeQuery& query, std::string expected, const std::string& volumeId,
                         const std::vector<std::string>& taken);

// Opens *parts (the first part first) as one file and walks it with walk(), which returns true
// when the set goes on past the last part. Then the next part is taken under its conventional
// name or, when nothing is there, asked for (AskForVolume); the parts after it are taken under
// their conventional names as far as they exist, and the walk runs again.
// False with *err set when a part cannot be opened (errOpeningFile) or the set still goes on
// past its last part because a part was not named (errBrokenVolumeChain); the parts that were
// found stay open and walked.
bool WalkVolumeSet(FileSource* file, std::vector<std::string>* parts, const VolumeNaming& nameOf,
                   const VolumeQuery& query, const std::function<bool()>& walk, ReadError* err);

}  // namespace norvane::engine
