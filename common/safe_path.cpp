// Component-by-component path resolution with openat/mkdirat and O_NOFOLLOW.
#include "common/safe_path.h"

#include "common/text_encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace norvane {
namespace {

std::vector<std::string> splitComponents(std::string_view rel) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rel) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

bool isDrive(const std::string& part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::string confineEntryName(std::string_view stored) {
    const std::string name = archiveNameToUtf8(stored);
    std::string out;
    bool first = true;
    for (std::string& part : splitComponents(name)) {
        const bool drive = first && isDrive(part);
        first = false;
        if (drive || part == "." || part == "..") continue;
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

SafeDestination::SafeDestination(const std::string& root, bool create) : root_(root) {
    if (root_.empty()) root_.assign(1, '.');
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(root_, ec);
    }
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SafeDestination::~SafeDestination() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

int SafeDestination::openParent(std::string_view rel, bool create, std::string* leaf) const {
    std::vector<std::string> parts = splitComponents(rel);
    if (rootFd_ < 0 || parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    for (const auto& p : parts) {
        if (p == "." || p == "..") {
            errno = EINVAL;
            return -1;
        }
    }
    *leaf = parts.back();
    parts.pop_back();
    int fd = ::dup(rootFd_);
    for (const auto& p : parts) {
        int next = ::openat(fd, p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, p.c_str(), 0755) == 0 || errno == EEXIST)
                next = ::openat(fd, p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        ::close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

bool SafeDestination::makeFolders(std::string_view rel) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return false;
    bool ok = ::mkdirat(parent, leaf.c_str(), 0755) == 0;
    if (!ok && errno == EEXIST) {
        struct ::stat st {};
        ok = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    ::close(parent);
    return ok;
}

bool SafeDestination::stat(std::string_view rel, struct ::stat* out) const {
    std::string leaf;
    const int parent = openParent(rel, false, &leaf);
    if (parent < 0) return false;
    struct ::stat st {};
    const bool ok = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(parent);
    if (ok && out) *out = st;
    return ok;
}

int SafeDestination::createFile(std::string_view rel, bool replace, mode_t mode) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return -1;
    if (replace) {
        struct ::stat st {};
        if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(parent, leaf.c_str(), 0);
    }
    const int fd = ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int saved = errno;
    ::close(parent);
    errno = saved;
    return fd;
}

bool SafeDestination::createSymlink(std::string_view rel, const std::string& target, bool replace) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return false;
    struct ::stat st {};
    if (replace && ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        ::unlinkat(parent, leaf.c_str(), 0);
    const bool ok = ::symlinkat(target.c_str(), parent, leaf.c_str()) == 0;
    ::close(parent);
    return ok;
}

bool SafeDestination::createHardLink(std::string_view existing, std::string_view rel, bool replace) {
    std::string fromLeaf, toLeaf;
    const int from = openParent(existing, false, &fromLeaf);
    if (from < 0) return false;
    struct ::stat st {};
    bool ok = ::fstatat(from, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    const int to = ok ? openParent(rel, true, &toLeaf) : -1;
    if (to >= 0) {
        struct ::stat old {};
        if (replace && ::fstatat(to, toLeaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(old.st_mode))
            ::unlinkat(to, toLeaf.c_str(), 0);
        ok = ::linkat(from, fromLeaf.c_str(), to, toLeaf.c_str(), 0) == 0;
        ::close(to);
    } else {
        ok = false;
    }
    ::close(from);
    return ok;
}

bool SafeDestination::remove(std::string_view rel) {
    std::string leaf;
    const int parent = openParent(rel, false, &leaf);
    if (parent < 0) return false;
    const bool ok = ::unlinkat(parent, leaf.c_str(), 0) == 0;
    ::close(parent);
    return ok;
}

bool SafeDestination::rename(std::string_view from, std::string_view to) {
    std::string fromLeaf, toLeaf;
    const int a = openParent(from, false, &fromLeaf);
    if (a < 0) return false;
    const int b = openParent(to, true, &toLeaf);
    if (b < 0) {
        ::close(a);
        return false;
    }
    const bool ok = ::renameat(a, fromLeaf.c_str(), b, toLeaf.c_str()) == 0;
    ::close(a);
    ::close(b);
    return ok;
}

bool SafeDestination::setTime(std::string_view rel, time_t mtime) {
    std::string leaf;
    const int parent = openParent(rel, false, &leaf);
    if (parent < 0) return false;
    struct timespec ts[2];
    ts[0].tv_sec = mtime;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    const bool ok = ::utimensat(parent, leaf.c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(parent);
    return ok;
}

bool SafeDestination::setMode(std::string_view rel, mode_t mode) {
    std::string leaf;
    const int parent = openParent(rel, false, &leaf);
    if (parent < 0) return false;
    struct ::stat st {};
    bool ok = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
              ::fchmodat(parent, leaf.c_str(), mode, 0) == 0;
    ::close(parent);
    return ok;
}

std::string SafeDestination::fullPath(std::string_view rel) const {
    std::string p = root_;
    if (!p.empty() && p.back() != '/') p += '/';
    for (char c : rel) p += (c == '\\') ? '/' : c;
    return p;
}

}  // namespace norvane
