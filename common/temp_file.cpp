// mkstemp / mkdtemp with a prefix, and unnamed files (O_TMPFILE).
#include "common/temp_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace norvane {
namespace {

// Builds the template that mkostemp and mkdtemp fill in, e.g. folder "/var/x" and prefix "VQZ"
// give "/var/x/VQZXXXXXX"; an empty folder means the system temporary folder, which is never
// empty, so path.back() always has a character to read.
std::string templateFor(const std::string& folder, const std::string& prefix) {
    std::string path = folder.empty() ? systemTempFolder() : folder;
    if (path.back() != '/') path += '/';
    return path + prefix + "XXXXXX";
}

}  // namespace

std::string systemTempFolder() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? std::string(t) : std::string("/tmp");
}

std::string createTempFile(const std::string& folder, const std::string& prefix, int* fd) {
    std::string tmpl = templateFor(folder, prefix);
    // mkostemp rewrites the six X's in place, so the template is copied into a writable,
    // null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int d = mkostemp(buf.data(), O_CLOEXEC);
    if (d < 0) return {};
    if (fd)
        *fd = d;
    else
        ::close(d);
    return std::string(buf.data());
}

int createUnnamedTempFile(const std::string& folder, const std::string& prefix) {
    const std::string where = folder.empty() ? systemTempFolder() : folder;
    const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors saying the kernel or file system has no unnamed files lead to the fallback; any
    // other failure returns -1 as is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    int named = -1;
    // The fallback file is unlinked at once, leaving the descriptor as its only reference.
    const std::string path = createTempFile(where, prefix, &named);
    if (path.empty()) return -1;
    ::unlink(path.c_str());
    return named;
}

std::string createTempFolder(const std::string& folder, const std::string& prefix) {
    std::string tmpl = templateFor(folder, prefix);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

}  // namespace norvane
