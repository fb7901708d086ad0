// FileSpec as a list of entry patterns.
#include "engine/model/file_spec.h"

#include "engine/model/entry_patterns.h"

namespace norvane::engine {

bool MatchesFileSpec(const std::vector<std::string>& patterns, std::string_view entryName, bool recurse) {
    if (patterns.empty()) return true;
    const std::string name(entryName);
    // An entry whose name could not be read is part of "everything", so extracting it reports it.
    if (entryKey(name).empty()) {
        for (const std::string& p : patterns)
            if (p == "*.*" || p == "*") return true;
        return false;
    }
    for (const std::string& p : patterns)
        if (!p.empty() && entryMatchesPattern(p, name, recurse)) return true;
    return false;
}

}  // namespace norvane::engine
