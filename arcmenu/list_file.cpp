// The file is created exclusively (mkstemp) and written through that descriptor, so nothing can
// be slipped in under its name between creating and writing it.
#include "arcmenu/list_file.h"

#include "common/temp_file.h"

#include <cerrno>
#include <unistd.h>

namespace arcmenu {

std::string WriteListFile(const std::vector<std::string>& paths) {
    int fd = -1;
    const std::string name = norvane::createTempFile(norvane::systemTempFolder(), "dud", &fd);
    if (name.empty()) return {};
    std::string text;
    for (const std::string& p : paths) text += p + "\r\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed) {
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

}  // namespace arcmenu
