// Extension matching for StoreFilesOfType.
#include "engine/writing/store_extensions.h"

#include <cctype>

namespace norvane::engine {
namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Compares from the last dot of the last path component, so "dir.d/a.tar.gz" yields ".GZ" and a
// dotless name never matches. Both sides are upper-cased, and a wanted extension without a leading
// dot gets one, so "gz" and ".GZ" both match.
bool hasStoredExtension(const std::string& name, const std::vector<std::string>& extensions) {
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = upper(base.substr(dot));
    for (const std::string& e : extensions) {
        std::string want = upper(e);
        if (!want.empty() && want[0] != '.') want.insert(want.begin(), '.');
        if (want == ext) return true;
    }
    return false;
}

}  // namespace norvane::engine
