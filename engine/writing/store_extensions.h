// StoreFilesOfType: the extensions (".ZIP", "jpg", any case, dot optional) whose files every
// writer stores without compression, because they hold compressed data already.
#pragma once

#include <string>
#include <vector>

namespace norvane::engine {

// Whether the last component of name ends in one of the extensions.
bool hasStoredExtension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace norvane::engine
