// The Tools jobs that work on files rather than on an open archive: converting an archive into
// another format, rebuilding a damaged ZIP, and encoding a file as UU/XX/Base64 text. Each runs
// its engine component and reports through the same SessionObserver as the archive jobs: the
// progress, one line per item, and the question before an existing output file is replaced
// (Conflict::toolOutput; nothing is replaced without a yes).
#pragma once

#include <string>
#include <vector>

#include "engine/model/enums.h"
#include "session/archive_session.h"

namespace norvane::session {

struct RepairReport {
    int candidates = 0;  // local headers found
    int kept = 0;        // entries in the new archive
    int damaged = 0;     // kept entries whose data fail their CRC-32
};

// Scans damagedZip for local headers and writes the entries found into newZip. Each candidate is
// reported through tested(name, kept) (the name is empty when it could not be read); a kept entry
// whose data fail their check also through itemFailed(Repairing, ...). Ok even when nothing was
// found (the new file is then empty); Failed when damaged entries were kept.
Result RepairZip(const std::string& damagedZip, const std::string& newZip, SessionObserver& observer,
                 RepairReport& report);

struct EncodeSettings {
    TCompressMethod method = cmUUEncode;  // cmUUEncode, cmXXEncode or cmBase64
    int kbytesPerVolume = 0;              // 0: one file
};

// Encodes file (or every file a mask in its name matches) into output (volumes output's stem
// .001, .002, ... when split). volumes receives the files written.
Result EncodeFile(const std::string& file, const std::string& output, const EncodeSettings& settings,
                  SessionObserver& observer, std::vector<std::string>* volumes);

// The size of a volume from its name in the encode dialog's list and the command line ("100K",
// "720K", "1.2M", "1.4M", "2.8M", or a number of kilobytes with an optional K); -1 for other text.
int VolumeSizeFromText(const std::string& text);

}  // namespace norvane::session
