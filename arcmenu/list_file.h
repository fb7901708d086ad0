// The list file of a several-item selection: a new file whose name begins with "dud" in the
// temporary folder ($TMPDIR, else /tmp), one selected path a line, each ended by "\r\n", in
// selection order, with no header and no quoting. The program reads it and leaves it in place.
#pragma once

#include <string>
#include <vector>

namespace arcmenu {

// The new file's path; empty when it could not be written completely (a partial file is removed).
std::string WriteListFile(const std::vector<std::string>& paths);

}  // namespace arcmenu
