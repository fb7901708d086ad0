// TZipFix: rebuilds a damaged ZIP archive into a new file from its local headers alone (the
// damaged central directory is ignored). OnFileFound names every candidate entry with the verdict;
// OnDamagedData names a kept entry whose data fail their CRC-32 (it is copied all the same, so
// nothing more is lost than already was). The scan and rebuild are engine/formats/zip/zip_salvage.
//
// The new file is written completely under a temporary name and only then takes its name, so a
// failed or cancelled repair leaves no half-written archive (and an existing file of that name as
// it was). Callers ask before naming an existing file: RepairFile replaces it.
#pragma once

#include "engine/components/component.h"

namespace norvane {

using TOnFileFoundEvent =
    std::function<void(TArcComponent& Sender, const std::string& Filename, bool FileInfoIsOK)>;
using TOnDamagedDataEvent = std::function<void(TArcComponent& Sender, const std::string& Filename)>;

class TZipFix : public TArcComponent {
public:
    explicit TZipFix(std::string name = "ZipFix1") : TArcComponent(std::move(name)) {}

    // Scans damagedPath and writes newPath (empty when no entry was found). False when the damaged
    // file cannot be read, the new one cannot be written, the two are the same file, or the user
    // cancelled; the error has been raised through OnError and newPath is left untouched.
    bool RepairFile(const std::string& damagedPath, const std::string& newPath);

    int CandidateCount() const { return candidates_; }
    int AcceptedCount() const { return accepted_; }
    int DamagedCount() const { return damaged_; }

    TOnFileFoundEvent OnFileFound;
    TOnDamagedDataEvent OnDamagedData;

private:
    int candidates_ = 0, accepted_ = 0, damaged_ = 0;
};

}  // namespace norvane
