// Component-by-component path resolution with openat/mkdirat and O_NOFOLLOW; pending files as
// O_TMPFILE descriptors linked in by /proc/self/fd (or hidden temporary names where the file
// system has no unnamed files); link targets followed on disk, checked by openat2 where it exists.
#include "common/safe_path.h"

#include "common/text_encoding.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <random>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace norvane {
namespace {

// Both slash kinds separate components, and empty components are dropped, so "a//b\c/" gives
// {"a","b","c"}.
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

// True only for a two-character part made of one ASCII letter and a colon, such as "C:".
bool isDrive(const std::string& part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// Links followed while judging one link target; more means a loop, which leads nowhere.
constexpr int kMaxLinkHops = 40;

std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A name no entry will have: hidden, beside the target, with a random part.
std::string temporaryLeaf(const std::string& leaf) {
    // Seeded once per process from random_device.
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Cutting the leaf to 200 bytes keeps the hidden name at most 1 + 200 + 8 + 16 = 225 bytes,
    // under the usual 255-byte limit on names.
    return "." + leaf.substr(0, 200) + ".nvpart-" + suffix;
}

// The kernel's own verdict on path below rootFd: 1 beneath, 0 escapes, -1 it cannot tell (no
// openat2, or a part of the path does not exist yet).
int kernelSaysBeneath(int rootFd, const std::string& path) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    // RESOLVE_BENEATH makes the kernel refuse, with EXDEV, any step that would leave rootFd;
    // RESOLVE_NO_MAGICLINKS also refuses /proc-style links. O_PATH opens the result without
    // reading it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
    if (fd >= 0) {
        ::close(static_cast<int>(fd));
        return 1;
    }
    // Only EXDEV counts as an escape. ENOENT and every other error give -1, leaving the verdict to
    // the caller's own walk.
    if (errno == EXDEV) return 0;
#else
    (void)rootFd;
    (void)path;
#endif
    return -1;
}

}  // namespace

PendingFile::~PendingFile() {
    // discard() needs parentFd_ to unlink a temporary name, so it runs before parentFd_ is closed.
    discard();
    if (parentFd_ >= 0) ::close(parentFd_);
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempLeaf_.empty()) ::unlinkat(parentFd_, tempLeaf_.c_str(), 0);
    tempLeaf_.clear();
}

bool PendingFile::commit(bool replace) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    bool ok = false;
    // No temporary name and no replacing: the unnamed file is linked straight under leaf_.
    if (tempLeaf_.empty() && !replace) {
        // An unnamed file linked in under the target's own name: fails atomically when it is taken.
        ok = ::linkat(AT_FDCWD, procPathOf(fd_).c_str(), parentFd_, leaf_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
        if (tempLeaf_.empty()) {  // unnamed: a temporary name first, then the rename over the target
            const std::string temp = temporaryLeaf(leaf_);
            if (::linkat(AT_FDCWD, procPathOf(fd_).c_str(), parentFd_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                tempLeaf_ = temp;
        }
        // With replace, renameat overwrites leaf_. Without it, RENAME_NOREPLACE fails with EEXIST
        // when leaf_ is taken. When linking the temporary name failed, tempLeaf_ stays empty, so
        // ok is false and linkat's errno remains.
        ok = !tempLeaf_.empty() &&
             (replace ? ::renameat(parentFd_, tempLeaf_.c_str(), parentFd_, leaf_.c_str())
                      : ::renameat2(parentFd_, tempLeaf_.c_str(), parentFd_, leaf_.c_str(), RENAME_NOREPLACE)) == 0;
    }
    // errno is saved before close and discard can change it.
    const int saved = errno;
    // On success the temporary name has become leaf_, so it is cleared to keep discard() from
    // unlinking it. On failure discard() removes the temporary name.
    if (ok) tempLeaf_.clear();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    discard();
    errno = saved;
    // A failed close counts as a failure even when the file already stands under its final name.
    return ok && closed;
}

// A drive part is dropped only as the first component, and "." and ".." are dropped anywhere
// without being applied. A name reading "C:\a\..\b" after conversion gives "a/b", a leading slash
// is simply lost, and the result may be empty.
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
    // An empty root means the current folder.
    if (root_.empty()) root_.assign(1, '.');
    if (create) {
        std::error_code ec;
        // Errors are ignored here. A root that cannot be opened leaves rootFd_ negative, and
        // openParent then fails with EINVAL.
        std::filesystem::create_directories(root_, ec);
    }
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SafeDestination::~SafeDestination() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

// Walks every component but the last, starting from a copy of rootFd_. Each step uses O_NOFOLLOW,
// so a symbolic link standing for a folder stops the walk instead of leading out of the root.
// Returns the parent's descriptor, which the caller must close, and the last component in leaf.
int SafeDestination::openParent(std::string_view rel, bool create, std::string* leaf) const {
    std::vector<std::string> parts = splitComponents(rel);
    if (rootFd_ < 0 || parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    for (const auto& p : parts) {
        // "." and ".." are refused rather than resolved, so no path can climb above the root.
        if (p == "." || p == "..") {
            errno = EINVAL;
            return -1;
        }
    }
    *leaf = parts.back();
    parts.pop_back();
    // A copy, so closing fd in the loop never closes rootFd_.
    int fd = ::dup(rootFd_);
    for (const auto& p : parts) {
        int next = ::openat(fd, p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST covers a folder made by someone else between the two calls. The reopen still
            // uses O_NOFOLLOW, so a link placed there is refused.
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
    // Only the last folder is made here; openParent with create made its parents.
    bool ok = ::mkdirat(parent, leaf.c_str(), 0755) == 0;
    if (!ok && errno == EEXIST) {
        struct ::stat st {};
        // An existing entry counts only when it is a real folder, not a link to one.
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
    // out may be null when only existence matters.
    if (ok && out) *out = st;
    return ok;
}

int SafeDestination::createFile(std::string_view rel, bool replace, mode_t mode) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return -1;
    if (replace) {
        struct ::stat st {};
        // With replace, any existing entry that is not a folder, a symbolic link included, is
        // removed so the O_EXCL create can succeed. A folder stays, and the open then fails with
        // EEXIST.
        if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(parent, leaf.c_str(), 0);
    }
    const int fd = ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // errno is kept from the open, since closing the parent could change it.
    const int saved = errno;
    ::close(parent);
    errno = saved;
    return fd;
}

std::unique_ptr<PendingFile> SafeDestination::createPending(std::string_view rel, mode_t mode) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return nullptr;
    // The PendingFile owns parent from here on and closes it in its destructor, also when this
    // function returns null.
    std::unique_ptr<PendingFile> pending(new PendingFile(parent, leaf));
    // An unnamed file needs /proc to be linked in later; without it, a hidden temporary name.
    if (::access("/proc/self/fd", X_OK) == 0)
        pending->fd_ = ::openat(parent, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Runs when no unnamed file was made: up to 16 random hidden names, stopping early on any
    // error other than EEXIST.
    for (int attempt = 0; pending->fd_ < 0 && attempt < 16; ++attempt) {
        const std::string temp = temporaryLeaf(leaf);
        pending->fd_ = ::openat(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (pending->fd_ >= 0) pending->tempLeaf_ = temp;
        else if (errno != EEXIST) break;
    }
    if (pending->fd_ < 0) return nullptr;
    return pending;
}

bool SafeDestination::readLink(std::string_view rel, std::string* target) const {
    std::string leaf;
    const int parent = openParent(rel, false, &leaf);
    if (parent < 0) return false;
    std::vector<char> buf(4096);
    const ssize_t n = ::readlinkat(parent, leaf.c_str(), buf.data(), buf.size());
    ::close(parent);
    // A link text that fills the 4096-byte buffer may be cut off, so it is treated as a failure.
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
    target->assign(buf.data(), static_cast<size_t>(n));
    return true;
}

bool SafeDestination::linkStaysInside(std::string_view rel, std::string_view target) const {
    // Absolute and empty link targets are refused outright.
    if (rootFd_ < 0 || target.empty() || target.front() == '/') return false;
    // Where the walk really is: real folders (links on the way already followed), or names that
    // do not exist yet.
    std::vector<std::string> at = splitComponents(rel);
    if (at.empty()) return false;
    // The link's own name is removed, so the walk starts in the folder that holds the link.
    at.pop_back();
    std::deque<std::string> ahead;
    for (std::string& part : splitComponents(std::string(target)))
        ahead.push_back(std::move(part));
    int hops = 0;
    while (!ahead.empty()) {
        const std::string part = std::move(ahead.front());
        ahead.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // ".." at the root level would leave the destination.
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        std::string here;
        for (const std::string& p : at) here += p + "/";
        std::string linkText;
        // readLink fails for entries that are not links and for missing ones, so both are taken as
        // plain folder names. A link's text is put in front of the parts still ahead. Link "a/l"
        // with target "../b": at = {"a"}, ".." gives {}, "b" gives {"b"}, so it stays inside.
        if (readLink(here + part, &linkText)) {
            // More than kMaxLinkHops links, or a link on the way that is empty or absolute, makes
            // the whole target count as leaving.
            if (++hops > kMaxLinkHops || linkText.empty() || linkText.front() == '/') return false;
            std::vector<std::string> inner = splitComponents(linkText);
            ahead.insert(ahead.begin(), inner.begin(), inner.end());
            continue;
        }
        at.push_back(part);
    }
    // The kernel's walk of the same link, where every part of it exists.
    std::string path;
    // Rebuilds rel with single forward slashes.
    for (const std::string& p : splitComponents(rel)) path += (path.empty() ? "" : "/") + p;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // Only the kernel's 0 refuses. When openat2 is missing or a part does not exist yet (-1), the
    // walk above decides alone.
    return kernelSaysBeneath(rootFd_, folder + "/" + std::string(target)) != 0;
}

int64_t freeBytesBelow(const std::string& path) {
    std::filesystem::path at = path.empty() ? std::filesystem::path(".") : std::filesystem::path(path);
    // Climbs through up to 256 parents until one exists, since the folder asked about may not be
    // created yet. "out/new/dir" missing goes to "out/new", then "out", then ".".
    for (int up = 0; up < 256; ++up) {
        struct ::statvfs fs {};
        if (::statvfs(at.c_str(), &fs) == 0)
            return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
        if (errno != ENOENT && errno != ENOTDIR) return -1;
        const std::filesystem::path parent = at.has_relative_path() ? at.parent_path() : at;
        // A bare relative name has an empty parent and continues from the current folder.
        if (parent.empty() || parent == at) at = ".";
        else at = parent;
    }
    return -1;
}

// A new link or name is made under a temporary name first and then renamed over the target (or
// onto a free name, which fails when it is taken), so an existing file is only replaced when asked
// and is never missing half way.
namespace {

bool placeOver(int parent, const std::string& temp, const std::string& leaf, bool replace) {
    const bool ok = replace ? ::renameat(parent, temp.c_str(), parent, leaf.c_str()) == 0
                            : ::renameat2(parent, temp.c_str(), parent, leaf.c_str(), RENAME_NOREPLACE) == 0;
    // Renaming a name onto another name of the same file does nothing: the temporary one goes.
    const int saved = errno;
    ::unlinkat(parent, temp.c_str(), 0);
    errno = saved;
    return ok;
}

}  // namespace

bool SafeDestination::createSymlink(std::string_view rel, const std::string& target, bool replace) {
    std::string leaf;
    const int parent = openParent(rel, true, &leaf);
    if (parent < 0) return false;
    const std::string temp = temporaryLeaf(leaf);
    const bool ok = ::symlinkat(target.c_str(), parent, temp.c_str()) == 0 && placeOver(parent, temp, leaf, replace);
    ::close(parent);
    return ok;
}

bool SafeDestination::createHardLink(std::string_view existing, std::string_view rel, bool replace) {
    std::string fromLeaf, toLeaf;
    const int from = openParent(existing, false, &fromLeaf);
    if (from < 0) return false;
    struct ::stat st {};
    // Only a regular file is linked; a symbolic link, a folder or another kind of entry as the
    // source is refused.
    bool ok = ::fstatat(from, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    const int to = ok ? openParent(rel, true, &toLeaf) : -1;
    if (to >= 0) {
        const std::string temp = temporaryLeaf(toLeaf);
        ok = ::linkat(from, fromLeaf.c_str(), to, temp.c_str(), 0) == 0 && placeOver(to, temp, toLeaf, replace);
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
    // With flags 0, unlinkat removes only entries that are not folders; a folder gives EISDIR.
    const bool ok = ::unlinkat(parent, leaf.c_str(), 0) == 0;
    ::close(parent);
    return ok;
}

bool SafeDestination::rename(std::string_view from, std::string_view to) {
    std::string fromLeaf, toLeaf;
    const int a = openParent(from, false, &fromLeaf);
    if (a < 0) return false;
    // Missing folders on the destination side are made, while the source must already exist;
    // renameat replaces an existing destination.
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
    // Access and modification time are both set to mtime, with whole seconds.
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
    // Symbolic links are refused because fchmodat with flags 0 would change the file the link
    // points to.
    bool ok = ::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
              ::fchmodat(parent, leaf.c_str(), mode, 0) == 0;
    ::close(parent);
    return ok;
}

// rel is neither split nor checked here, so "." and ".." remain as written; only backslashes
// become slashes.
std::string SafeDestination::fullPath(std::string_view rel) const {
    std::string p = root_;
    if (!p.empty() && p.back() != '/') p += '/';
    for (char c : rel) p += (c == '\\') ? '/' : c;
    return p;
}

}  // namespace norvane
