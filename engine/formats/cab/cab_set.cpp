// Resolving a neighbour cabinet's stored name to a file beside the cabinet.
#include "engine/formats/cab/cab_set.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace norvane::engine::cab {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string findNeighbour(const std::string& cabinetPath, const std::string& stored) {
    // Only the part after the last '/', '\' or ':' counts, so a stored "..\x\DISK2.CAB" is looked
    // for as "DISK2.CAB" beside the cabinet.
    const size_t cut = stored.find_last_of("/\\:");
    const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    // An empty name, "." or ".." would name a folder, not a file beside the cabinet.
    if (name.empty() || name == "." || name == "..") return {};
    const size_t slash = cabinetPath.rfind('/');
    // A path without '/' means the current folder; a cabinet directly under "/" keeps "/" as its
    // folder rather than an empty string.
    const std::string folder = slash == std::string::npos ? "." : cabinetPath.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (isRegularFile(prefix + name)) return prefix + name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    // The case-insensitive fallback takes the first regular file that readdir returns with a
    // matching name.
    while (const dirent* d = ::readdir(dir)) {
        if (::strcasecmp(d->d_name, name.c_str()) == 0 && isRegularFile(prefix + d->d_name)) {
            found = prefix + d->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace norvane::engine::cab
