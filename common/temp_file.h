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

// An open read-write file in folder (the system temporary folder when empty) that has no name at
// all, so it disappears with its descriptor however the process ends; where the file system has
// no unnamed files, a PREFIXxxxxxx file that is removed at once. -1 on failure.
int createUnnamedTempFile(const std::string& folder, const std::string& prefix);

// Creates a unique folder folder/PREFIXxxxxxx (mode 0700); empty on failure.
std::string createTempFolder(const std::string& folder, const std::string& prefix);

}  // namespace norvane
