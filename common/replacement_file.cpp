// Unnamed file, link, rename, and the clean-up of temporaries that killed writers left behind.
#include "common/replacement_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace norvane {
namespace {

// The stem is followed by exactly this many characters in every temporary name.
// removeStaleTemporaries matches names by stem length plus this count, and openNamed's mkostemp
// template has six X's, so the two must stay equal.
constexpr size_t kRandomChars = 6;
// How many random names linkToNewName tries while each one it picks is already taken (EEXIST).
constexpr int kNameAttempts = 100;

// Everything after the last slash. A path without a slash is returned whole, and a path ending in
// '/' gives an empty name.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Eight hex digits from the target's file name (FNV-1a), so the temporaries of one archive can be
// told from those of another in the same folder.
std::string tagFor(const std::string& target) {
    uint32_t h = 2166136261u;
    for (unsigned char c : baseName(target)) h = (h ^ c) * 16777619u;
    char out[9];
    // "%08x" pads to exactly eight digits, so every stem of one prefix has the same length, which
    // removeStaleTemporaries depends on.
    std::snprintf(out, sizeof out, "%08x", h);
    return out;
}

std::string randomChars() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars];
    // When getrandom fails or returns fewer bytes, the bytes come from the pid and a per-process
    // counter instead. Successive calls in one process then still differ, and a name that is taken
    // anyway is retried on EEXIST by linkToNewName.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string s;
    // Each byte picks one of the 62 alphabet characters by remainder; sizeof counts the
    // terminating NUL, hence the minus one. A byte of 200 gives 200 % 62 = 14, which is 'O'.
    for (unsigned char b : bytes) s += kAlphabet[b % (sizeof kAlphabet - 1)];
    return s;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    // Keeps the root from getting a double slash: folder "/" with name "x" gives "/x", and folder
    // "a" gives "a/x".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string resolvedTarget(const std::string& path) {
    char buf[PATH_MAX];
    struct stat st {};
    // Only a symbolic link is resolved, to its final file, so the replacement lands there and the
    // link stays. A plain path, a missing path or a failed realpath is returned as given.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), buf)) return buf;
    return path;
}

// linkat with AT_SYMLINK_FOLLOW on this path gives the descriptor's file, even an unnamed one, a
// name.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Unnamed files need a way to name them later: the descriptor's entry under /proc.
bool unnamedFilesUsable() {
    // Checked once per process and reused by every later open().
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    // 022 stays the answer when /proc/self/status cannot be read or has no Umask line; the line's
    // value is read as octal.
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

}  // namespace

std::string temporaryStem(const std::string& prefix, const std::string& target) {
    return prefix + tagFor(target);
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

mode_t permissionsForReplacing(const std::string& path) {
    struct stat st {};
    // An existing file keeps all its permission bits, including setuid, setgid and sticky. stat
    // follows links, so for a link these are the bits of the file it points to. Otherwise 0666
    // under the umask, so umask 022 gives 0644.
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    return 0666 & ~currentUmask();
}

void removeStaleTemporaries(const std::string& folder, const std::string& prefix, const std::string& target) {
    const std::string stem = temporaryStem(prefix, target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Matching names are collected first and unlinked only after the scan, so the folder does not
    // change while readdir walks it.
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() == stem.size() + kRandomChars && name.compare(0, stem.size(), stem) == 0)
            candidates.push_back(name);
    }
    const int dirFd = ::dirfd(dir);
    for (const std::string& name : candidates) {
        // O_NOFOLLOW makes a symbolic link with a matching name fail to open, and O_NONBLOCK keeps
        // a FIFO with such a name from blocking the open.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Only our own regular files, and only when no living writer holds the lock.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

ReplacementFile::~ReplacementFile() { abandon(); }

bool ReplacementFile::open(const std::string& target, const std::string& folder, const std::string& prefix) {
    // Reusing an object first drops whatever an earlier open left, including its temporary name.
    abandon();
    target_ = resolvedTarget(target);
    prefix_ = prefix;
    const std::string where = folder.empty() ? parentFolder(target_) : folder;
    removeStaleTemporaries(where, prefix_, target_);
    if (unnamedFilesUsable()) {
        // The unnamed file is created with mode 0600; commit's fchmod gives it its final bits.
        fd_ = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            ::flock(fd_, LOCK_EX);  // held on the file, so also once it has a name
            return true;
        }
        // These errors mean the kernel or file system offers no unnamed files, so a named
        // temporary is used instead. Any other error, such as a denied permission, ends open()
        // with errno as set.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    return openNamed(where);
}

bool ReplacementFile::openNamed(const std::string& folder) {
    std::string path = inFolder(folder, temporaryStem(prefix_, target_) + "XXXXXX");
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    ::flock(fd_, LOCK_EX);
    unnamed_ = false;
    tempName_ = path;
    return true;
}

bool ReplacementFile::linkToNewName(const std::string& folder) {
    const std::string source = descriptorPath(fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = inFolder(folder, temporaryStem(prefix_, target_) + randomChars());
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempName_ = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacementFile::commit(mode_t mode) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // fchmod comes before fsync, so the new mode is flushed along with the content.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return false;
    if (unnamed_) {
        // A new file is given its name at once; an existing one is replaced through a rename, the
        // only step that swaps a name atomically.
        struct stat st {};
        // lstat counts a symbolic link at that path as existing, even when the link leads nowhere.
        const bool targetExists = ::lstat(target_.c_str(), &st) == 0;
        if (!targetExists) {
            if (::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                syncFolder(parentFolder(target_));
                ::close(fd_);
                fd_ = -1;
                return true;
            }
            // EEXIST means the target appeared between lstat and linkat, so the code falls through
            // to replacing it by rename.
            if (errno != EEXIST) return false;
        }
        // linkat fails with EXDEV here when the unnamed file lies on another file system than the
        // target.
        if (!linkToNewName(parentFolder(target_))) return false;
    }
    if (::rename(tempName_.c_str(), target_.c_str()) != 0) return false;
    // Cleared so that abandon() does not unlink the name that is now the target's.
    tempName_.clear();
    syncFolder(parentFolder(target_));
    ::close(fd_);
    fd_ = -1;
    return true;
}

void ReplacementFile::abandon() {
    // errno is kept so that calling abandon() after a failure, or from the destructor, does not
    // hide the caller's error.
    const int saved = errno;
    // An unnamed file that never got a name needs only the close below.
    if (!tempName_.empty()) ::unlink(tempName_.c_str());
    tempName_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    errno = saved;
}

}  // namespace norvane
