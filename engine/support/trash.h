// Moving a file to the desktop's trash (the freedesktop.org trash in $XDG_DATA_HOME/Trash), the
// Linux form of "deleted files go to the recycle bin" (TDeleteOptions doAllowUndo).
#pragma once

#include <string>

#include "engine/components/enums.h"

namespace norvane::engine {

bool MoveToTrash(const std::string& path);

// Deletes path for good (doFinal) or moves it to the trash (doAllowUndo).
bool DeleteFile(const std::string& path, TDeleteOptions options);

}  // namespace norvane::engine
