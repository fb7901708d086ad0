// Unique temporary files with a prefix ("VQZ", "dud", ...) in a chosen folder, created
// exclusively so that no other process can slip a file or link in under the same name.
#pragma once

#include <string>

namespace norvane {

// $TMPDIR when set and non-empty, else /tmp.
std::string systemTempFolder();

// Creates folder/PREFIXxxxxxx (mode 0600) and returns its path; *fd receives an open
// read-write descriptor (pass null to have it closed). Empty on failure.
std::string createTempFile(const std::string& folder, const std::string& prefix, int* fd = nullptr);

// Creates a unique folder folder/PREFIXxxxxxx (mode 0700); empty on failure.
std::string createTempFolder(const std::string& folder, const std::string& prefix);

}  // namespace norvane
