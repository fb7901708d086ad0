// Which entries a component's FileSpec selects. The patterns are the ones writers use for
// deleting (engine/writing/entry_patterns.h): '*' and '?' in the name part, "*.*" for every name,
// '/' and '\' alike, a folder part limiting the match to that folder (and below it when
// recursing). Matching is case-sensitive, as names on Linux are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane::engine {

// An empty pattern list selects everything.
bool MatchesFileSpec(const std::vector<std::string>& patterns, std::string_view entryName, bool recurse);

}  // namespace norvane::engine
