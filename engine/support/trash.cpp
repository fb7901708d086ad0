// The home trash: files/<name> and info/<name>.trashinfo with the original path and the time.
// Names are made unique by a counter; the info file is created first and exclusively, as the
// trash specification asks, so two programs never claim the same name.
#include "engine/support/trash.h"


#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace norvane::engine {
namespace {

std::string trashFolder() {
    if (const char* d = getenv("XDG_DATA_HOME"); d && *d) return std::string(d) + "/Trash";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/Trash";
}

std::string percentEncode(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool MoveToTrash(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) return false;
    const std::string trash = trashFolder();
    std::filesystem::create_directories(trash + "/files", ec);
    std::filesystem::create_directories(trash + "/info", ec);
    const std::string base = abs.filename().string();
    for (int n = 0; n < 10000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        char when[32];
        const time_t now = time(nullptr);
        struct tm lt {};
        localtime_r(&now, &lt);
        strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &lt);
        const std::string text =
            "[Trash Info]\nPath=" + percentEncode(abs.string()) + "\nDeletionDate=" + when + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (written && ::rename(abs.c_str(), (trash + "/files/" + name).c_str()) == 0) return true;
        ::unlink(info.c_str());
        return false;
    }
    return false;
}

bool DeleteFile(const std::string& path, TDeleteOptions options) {
    if (options == doAllowUndo) return MoveToTrash(path);
    return ::unlink(path.c_str()) == 0;
}

}  // namespace norvane::engine
