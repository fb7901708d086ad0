// The selection rules. A name without extension is compared as a folder (a '\' is appended), so
// the pattern README selects the file README and the pattern docs selects docs\ and all below it.
#include "vqzlib/selection.h"

#include <string>

namespace norvane::vqz {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Up to and including the last '\' (empty when there is none).
std::string_view folderPart(std::string_view p) {
    const size_t slash = p.rfind('\\');
    return slash == std::string_view::npos ? std::string_view{} : p.substr(0, slash + 1);
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string_view storedExtension(std::string_view name) {
    const size_t at = name.find_last_of(".\\:");
    if (at == std::string_view::npos || name[at] != '.') return {};
    return name.substr(at);
}

bool matchesPattern(std::string_view storedName, std::string_view pattern) {
    std::string name(storedName);
    if (storedExtension(name).empty()) name += '\\';
    std::string_view p = pattern;
    if (!p.empty() && p.front() == '\\') p.remove_prefix(1);

    if (storedExtension(p).empty()) {  // rule 1: a folder and everything under it
        std::string folder(p);
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        return startsWithIgnoringAsciiCase(name, folder);
    }
    if (p == "*.*") return true;  // rule 2
    if (p.find("*.*") != std::string_view::npos && startsWithIgnoringAsciiCase(name, folderPart(p)))
        return true;  // rule 3; otherwise rule 4 is tried
    if (p.find("*.") != std::string_view::npos) {  // rule 4: an extension mask
        return equalsIgnoringAsciiCase(storedExtension(p), storedExtension(name)) &&
               (p.front() == '*' || startsWithIgnoringAsciiCase(name, folderPart(p)));
    }
    return equalsIgnoringAsciiCase(p, name);  // rule 5
}

bool matchesSelection(std::string_view storedName, const FileList* patterns) {
    if (!patterns) return false;
    for (const FileListNode* node = patterns->head; node; node = node->next)
        if (node->name && matchesPattern(storedName, node->name)) return true;
    return false;
}

}  // namespace norvane::vqz
