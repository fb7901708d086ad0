// Which stored names a list of patterns selects, for extracting and deleting: folder prefixes,
// "*.*", folder-plus-mask and extension masks, and exact names, compared without ASCII case.
#pragma once

#include "norvane/vqz.h"

#include <string_view>

namespace norvane::vqz {

// The extension of a stored name or pattern: from its last '.' when no '\' or ':' follows it,
// else empty.
std::string_view storedExtension(std::string_view name);

bool matchesPattern(std::string_view storedName, std::string_view pattern);
bool matchesSelection(std::string_view storedName, const FileList* patterns);

// ASCII letters compared without case; other bytes exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace norvane::vqz
