// Windows file attributes from POSIX metadata, and back, as the archive formats store them:
// directory 0x10, read-only 0x01 when the owner may not write, hidden 0x02 for a dot name,
// archive 0x20 for regular files. On restore only read-only has an effect.
#pragma once

#include <cstdint>
#include <string_view>
#include <sys/stat.h>

namespace norvane {

enum : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

// fileName is the last component of the path (for the hidden bit).
uint32_t windowsAttributes(const struct ::stat& st, std::string_view fileName);

// Permission bits for a restored entry: 0644 (folders 0755), less every write bit when the
// read-only attribute is set.
mode_t modeForAttributes(uint32_t attributes, bool isFolder);

}  // namespace norvane
