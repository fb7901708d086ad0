// POSIX metadata <-> Windows attribute bits.
#include "common/file_attributes.h"

#include <sys/types.h>

namespace norvane {

uint32_t windowsAttributes(const struct ::stat& st, std::string_view fileName) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kAttrDirectory;
    else if (S_ISREG(st.st_mode))
        a |= kAttrArchive;
    // Only the owner's write bit counts; group and other bits are ignored.
    if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
    // A leading dot marks a name hidden, except for the "." and ".." entries.
    if (!fileName.empty() && fileName[0] == '.' && fileName != "." && fileName != "..") a |= kAttrHidden;
    return a;
}

mode_t modeForAttributes(uint32_t attributes, bool isFolder) {
    mode_t mode = isFolder ? 0755 : 0644;
    // All three write bits are cleared: 0644 becomes 0444 and 0755 becomes 0555.
    if (attributes & kAttrReadOnly) mode &= ~static_cast<mode_t>(0222);
    return mode;
}

}  // namespace norvane
