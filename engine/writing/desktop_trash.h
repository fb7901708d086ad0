// Moving files to the desktop's trash (freedesktop.org Trash specification), so that a source
// file removed after "move into archive" can be restored from the file manager. Used when the
// writer's DeleteOptions is doAllowUndo.
#pragma once

#include <string>

namespace norvane::engine {

// Moves path into the trash of its file system: the home trash ($XDG_DATA_HOME/Trash) when the
// file lives on the same file system, else $topdir/.Trash/$uid or $topdir/.Trash-$uid. False
// when no trash can take it; the file is then left where it is (never deleted for good).
bool moveToTrash(const std::string& path);

// The home trash folder ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash).
std::string homeTrashFolder();

}  // namespace norvane::engine
