// The freedesktop.org trash: an info file written exclusively first, then the file renamed
// into files/. The info file names the original path URL-escaped and the deletion time.
#include "engine/writing/desktop_trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::engine {
namespace {

std::string urlEscaped(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' ||
                           c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolder(const std::string& path) {
    return (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && isRealFolder(path);
}

// The mount point of the file system that holds path: the last ancestor on the same device.
std::string topFolderOf(const std::string& absPath, dev_t dev) {
    std::string top = absPath;
    while (true) {
        const size_t slash = top.rfind('/');
        if (slash == std::string::npos || top == "/") return "/";
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != dev) return top;
        top = parent;
    }
}

// Creates every missing folder of path (mode 0700).
bool makeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (!makeFolder(path.substr(0, at))) return false;
        }
    }
    return true;
}

// The device of path or, when it does not exist yet, of its nearest existing ancestor.
bool deviceOf(std::string path, dev_t* dev) {
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    *dev = st.st_dev;
    return true;
}

// A trash folder on the same file system as the file, in the freedesktop Trash order: the home
// trash, then $topdir/.Trash/$uid, then $topdir/.Trash-$uid; empty when none can be used.
std::string trashFor(const std::string& absPath, dev_t dev) {
    const std::string home = homeTrashFolder();
    dev_t homeDev = 0;
    if (!home.empty() && deviceOf(home, &homeDev) && homeDev == dev) return home;

    const std::string top = topFolderOf(absPath, dev);
    const std::string uid = std::to_string(::getuid());
    const std::string shared = (top == "/" ? "" : top) + "/.Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        makeFolder(shared + "/" + uid))
        return shared + "/" + uid;
    const std::string own = (top == "/" ? "" : top) + "/.Trash-" + uid;
    return makeFolder(own) ? own : std::string();
}

std::string deletionDate() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

std::string homeTrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/Trash";
    return {};
}

bool moveToTrash(const std::string& path) {
    const std::string abs = absolutePath(path);
    struct stat st {};
    if (::lstat(abs.c_str(), &st) != 0) return false;
    const std::string trash = trashFor(abs, st.st_dev);
    if (trash.empty() || !makeFolders(trash + "/files") || !makeFolders(trash + "/info"))
        return false;

    const size_t slash = abs.rfind('/');
    const std::string base = abs.substr(slash + 1);
    const std::string info = "[Trash Info]\nPath=" + urlEscaped(abs) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = ::write(fd, info.data(), info.size()) ==
                             static_cast<ssize_t>(info.size());
        ::close(fd);
        const std::string target = trash + "/files/" + name;
        struct stat taken {};
        if (written && ::lstat(target.c_str(), &taken) == 0) {  // files/ already holds the name
            ::unlink(infoPath.c_str());
            continue;
        }
        if (written && ::rename(abs.c_str(), target.c_str()) == 0) return true;
        ::unlink(infoPath.c_str());
        return false;
    }
    return false;
}

}  // namespace norvane::engine
