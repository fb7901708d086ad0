// Writing tar archives (POSIX ustar, with pax extended headers only where ustar falls short: long
// names or link targets, sizes of 8 GiB and more). Folders, files and symbolic links are stored;
// the owner and group names are the writer's (UnixUName / UnixGName, "root" by default, which
// also gives the numeric ids 0). Kept entries of an existing archive are copied block for block.
#pragma once

#include <string>
#include <vector>

#include "engine/formats/tar/tar_update.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::tar {

struct TarWriteSettings {
    std::string userName = "root";
    std::string groupName = "root";
    std::string nameEncoding;  // code page of existing names that are not UTF-8; empty: chosen from them
};

// The header blocks (pax extension first when needed) for one entry.
std::string entryHeaders(const SourceItem& item, const std::string& storedName,
                         const TarWriteSettings& settings);

class TarFormatWriter : public ArchiveFormatWriter {
public:
    explicit TarFormatWriter(const TarWriteSettings& settings) : settings_(settings) {}

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                       WriteFailure* failure) override;
    bool start(OutputFile&, WriteFailure*) override { return true; }
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override;
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                  DataProgress& progress, WriteFailure* failure) override;
    bool finish(OutputFile& out, WriteFailure* failure) override;

private:
    const TarWriteSettings& settings_;
    std::vector<StoredUnit> old_;
    int oldFd_ = -1;
};

}  // namespace norvane::engine::tar
