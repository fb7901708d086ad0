// Entry name patterns as the components take them: '*' and '?' wildcards, "*.*" for every name,
// '/' and '\' alike. A pattern without a folder part matches the name part of entries at the
// top level (at any depth when recursing); a pattern with a folder part ("docs\*.*", "a/b.txt")
// matches entries in that folder (and below it when recursing). Matching is case-sensitive, as
// names on Linux are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane::engine {

bool WildcardMatch(std::string_view pattern, std::string_view text);

// An empty pattern list matches everything.
bool MatchesFileSpec(const std::vector<std::string>& patterns, std::string_view entryName, bool recurse);

}  // namespace norvane::engine
