// Removable-disk and volume-label lookup through sysfs and udev's by-label links. Missing sysfs
// or udev data simply means "not a removable disk", which is the common case on Linux.
#include "engine/detect/spanned_volume.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace norvane::detect {

namespace {

std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// udev escapes blanks and other unsafe bytes in link names as \xNN.
std::string unescapeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

bool isRemovable(const std::string& sysNode) {
    if (readFirstLine(sysNode + "/removable") == "1") return true;
    // A partition has no flag of its own; its disk is the parent node.
    return readFirstLine(sysNode + "/partition").size() > 0 &&
           readFirstLine(sysNode + "/../removable") == "1";
}

std::string labelOf(const std::string& devicePath) {
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string label;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (realPath(folder + "/" + name) == devicePath) {
            label = unescapeLabel(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

}  // namespace

bool IsSpannedDiskLabel(std::string_view label) {
    std::string_view word = label.substr(0, label.find(' '));
    std::string upper;
    for (char c : word) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return upper == "PKBACK#";
}

TArcType SpannedSetType(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return atNA;
    const std::string node = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev));
    const std::string sysNode = realPath(node);
    if (sysNode.empty() || !isRemovable(sysNode)) return atZipMV;
    std::string devName;
    std::ifstream uevent(sysNode + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0) devName = line.substr(8);
    if (devName.empty()) return atZipMV;
    return IsSpannedDiskLabel(labelOf(realPath("/dev/" + devName))) ? atZipDS : atZipMV;
}

}  // namespace norvane::detect
