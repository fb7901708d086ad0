// Where a rename answer puts a file: beside the file that is in the way, never elsewhere.
#pragma once

#include <string>

namespace norvane::session {

// The answer joined to the folder of original ('/' separators; original may be relative to a
// destination or a full path). The answer may name folders below that folder. Empty when the
// answer is empty, absolute, or leaves the folder ("..").
std::string RenameTarget(const std::string& original, const std::string& answer);

}  // namespace norvane::session
