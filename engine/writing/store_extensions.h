// StoreFilesOfType: the extensions (".ZIP", "gz", any case, dot optional) whose files a writer
// stores without compressing them, because they are compressed already.
#pragma once

#include <string>
#include <vector>

namespace norvane::engine {

// True when the last component of name ends in one of the extensions.
bool hasStoredExtension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace norvane::engine
