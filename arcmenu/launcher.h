// Starting the program from inside a file manager: an argument vector, never a shell; the caller's
// environment and current folder; no waiting. A small thread collects the finished process so
// that the file manager is left with no zombie.
#pragma once

#include <string>
#include <vector>

namespace arcmenu {

// argv[0] is the program's path. False when the process could not be started.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace arcmenu
