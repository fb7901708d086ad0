// The two forms of `norvane-cli l`: a table for people and JSON for scripts.
#pragma once

#include "cli/archive_backend.h"

#include <ostream>

namespace norvane::cli {

// "D.R.H.S.A"-style attribute letters, as archivers print them: D R H S A or '.'.
std::string attributeLetters(uint32_t attributes, bool isFolder);

void printTable(std::ostream& out, const std::string& archive, const ArchiveListing& listing);
void printJson(std::ostream& out, const std::string& archive, const ArchiveListing& listing);

}  // namespace norvane::cli
