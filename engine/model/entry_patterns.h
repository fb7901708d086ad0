// Which archive entries a writer's FileSpec names when it deletes: the window passes the
// selected entries as "folder\name" for files and "folder\*.*" for whole folders.
#pragma once

#include <string>

namespace norvane::engine {

// pattern and entryName may use '/' or '\'. Without a wildcard the pattern names one entry.
// With one, the entry's folder must be the pattern's folder (or lie below it when recurse is
// true) and its name must match the last component ("*.*" matches every name). A folder entry
// equal to the folder of a recursive "folder/*.*" pattern matches too: deleting a folder
// removes the folder itself, not only what it holds.
bool entryMatchesPattern(const std::string& pattern, const std::string& entryName, bool recurse);

// DOS-style name matching: '*' and '?' wildcards, case-sensitive, and "*.*" matches any name.
bool matchesNamePattern(const std::string& pattern, const std::string& name);
// "*" and "*.*": every name.
inline bool IsMatchAllPattern(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }

// An entry name with '\' turned into '/', without leading "/" or "./" and trailing '/'.
std::string entryKey(const std::string& name);

}  // namespace norvane::engine
