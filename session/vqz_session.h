// The Vqz session: the program's own format through VqzLib. This is the only place that calls
// the library; VqzCallback turns its events into the observer's calls and its questions into the
// observer's answers.
#pragma once

#include "session/archive_session.h"

struct ArcFileItem;

namespace norvane::session {

std::unique_ptr<ArchiveSession> MakeVqzSession(const std::string& path);

// The file carries the Vqz signature: more than 21 bytes and "-ICF-" at offset 2. False for a
// file that cannot be read.
bool HasVqzSignature(const std::string& path);

// A node of VqzLib's listing as a session entry.
ArchiveEntry VqzListingEntry(const ArcFileItem& item);

// VqzTestFiles' result code in words.
std::string ExplainVqzTestCode(int code);

}  // namespace norvane::session
