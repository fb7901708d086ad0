// Wildcard matching with backtracking over the last '*' only (linear in practice, never
// exponential), and the folder rules of FileSpec.
#include "engine/support/file_spec.h"

namespace norvane::engine {
namespace {

std::string normalise(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) out += c == '\\' ? '/' : c;
    while (!out.empty() && out.front() == '/') out.erase(0, 1);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

// "*.*" and any pattern ending in ".*" also match names without an extension.
bool nameMatch(std::string_view pattern, std::string_view name) {
    if (pattern.empty() || pattern == "*.*" || pattern == "*") return true;
    if (WildcardMatch(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool matchOne(const std::string& rawPattern, const std::string& name, bool recurse) {
    const std::string pattern = normalise(rawPattern);
    const bool patternIsFolder = !rawPattern.empty() && (rawPattern.back() == '/' || rawPattern.back() == '\\');
    const size_t ps = pattern.rfind('/');
    const std::string_view patDir = patternIsFolder ? std::string_view(pattern)
                                    : ps == std::string::npos ? std::string_view()
                                                              : std::string_view(pattern).substr(0, ps);
    const std::string_view patName = patternIsFolder ? std::string_view()
                                     : ps == std::string::npos ? std::string_view(pattern)
                                                               : std::string_view(pattern).substr(ps + 1);
    const size_t ns = name.rfind('/');
    const std::string_view dir = ns == std::string::npos ? std::string_view() : std::string_view(name).substr(0, ns);
    const std::string_view base = ns == std::string::npos ? std::string_view(name) : std::string_view(name).substr(ns + 1);
    if (!nameMatch(patName, base)) return false;
    if (patDir.empty()) return dir.empty() || recurse;
    if (WildcardMatch(patDir, dir)) return true;
    if (!recurse) return false;
    // Below the pattern's folder: some leading part of dir (ending at a '/') matches.
    for (size_t i = 0; i < dir.size(); ++i)
        if (dir[i] == '/' && WildcardMatch(patDir, dir.substr(0, i))) return true;
    return false;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool MatchesFileSpec(const std::vector<std::string>& patterns, std::string_view entryName, bool recurse) {
    if (patterns.empty()) return true;
    const std::string name = normalise(entryName);
    for (const std::string& p : patterns)
        if (!p.empty() && matchOne(p, name, recurse)) return true;
    return false;
}

}  // namespace norvane::engine
