// Entry-name patterns: which entries a delete or a selection names, and DOS-style wildcards.
#include "engine/model/entry_patterns.h"

#include <fnmatch.h>

namespace norvane::engine {
namespace {

void splitFolder(const std::string& key, std::string* folder, std::string* name) {
    const size_t slash = key.rfind('/');
    *folder = slash == std::string::npos ? std::string() : key.substr(0, slash);
    *name = slash == std::string::npos ? key : key.substr(slash + 1);
}

bool isAtOrBelow(const std::string& folder, const std::string& root) {
    if (root.empty() || folder == root) return true;
    return folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
           folder[root.size()] == '/';
}

}  // namespace

bool matchesNamePattern(const std::string& pattern, const std::string& name) {
    if (IsMatchAllPattern(pattern)) return true;
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
}

std::string entryKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c == '\\') c = '/';
    while (key.size() >= 2 && key[0] == '.' && key[1] == '/') key.erase(0, 2);
    while (!key.empty() && key[0] == '/') key.erase(0, 1);
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

bool entryMatchesPattern(const std::string& pattern, const std::string& entryName, bool recurse) {
    std::string pat = pattern;
    for (char& c : pat)
        if (c == '\\') c = '/';
    if (!pat.empty() && pat.back() == '/') pat += "*.*";
    const std::string patKey = entryKey(pat);
    const std::string key = entryKey(entryName);
    if (key.empty()) return false;
    if (patKey.find_first_of("*?") == std::string::npos) return key == patKey;

    std::string patFolder, patName, folder, name;
    splitFolder(patKey, &patFolder, &patName);
    splitFolder(key, &folder, &name);
    const bool everything = patName == "*" || patName == "*.*";
    if (recurse && everything && !patFolder.empty() && key == patFolder) return true;
    const bool folderOk = recurse ? isAtOrBelow(folder, patFolder) : folder == patFolder;
    return folderOk && matchesNamePattern(patName, name);
}

}  // namespace norvane::engine
