// The two forms of `norvane-cli l`: a table for people and JSON for scripts.
#pragma once

#include "session/archive_session.h"

#include <ostream>
#include <string>
#include <vector>

namespace norvane::cli {

// A whole listing, collected from a session.
struct ArchiveListing : session::ListingSink {
    std::vector<session::ArchiveEntry> entries;
    session::ListingSummary summary;
    void entry(const session::ArchiveEntry& e) override { entries.push_back(e); }
};

// "D.R.H.S.A"-style attribute letters, as archivers print them: D R H S A or '.'.
std::string attributeLetters(uint32_t attributes, bool isFolder);

void printTable(std::ostream& out, const std::string& archive, const ArchiveListing& listing);
void printJson(std::ostream& out, const std::string& archive, const ArchiveListing& listing);

}  // namespace norvane::cli
