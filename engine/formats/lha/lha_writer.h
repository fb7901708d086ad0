// Writing LHA archives: level 2 headers (Unix system id, mode and time, the folder and file
// name in their extended headers, a CRC-16 of the header, 64-bit sizes for files of 4 GiB and
// more), entries packed with -lh5- or -lh6- or stored as -lh0-, folders as -lhd-. Entries of an
// existing archive are copied byte for byte, headers and all; an archive with a header this
// reader cannot place is not changed. Names are written as they are on disk (UTF-8); existing names
// not in UTF-8 are read in the archive's code page, as the lister reads them.
#pragma once

#include <string>
#include <vector>

#include "common/source_file.h"
#include "engine/formats/lha/lha_header.h"
#include "engine/model/enums.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::lha {

struct LhaWriteSettings {
    TCompressMethod method = cmFrozen6;  // cmFrozen5 -lh5-, cmFrozen6 -lh6-, cmStore -lh0-
    TDeflateType effort = dtDeflateN;    // how hard the encoder looks for matches
    std::vector<std::string> storeExtensions;
    std::string nameEncoding;  // code page of existing names that are not UTF-8; empty: chosen from them
};

// The level 2 header of one entry. crc16 over the header bytes is filled in.
struct EntryFields {
    std::string method;      // "-lh5-"
    uint64_t packedSize = 0;
    uint64_t originalSize = 0;
    bool largeSizes = false; // with the 64-bit size header
    int64_t mtime = 0;
    uint16_t dataCrc = 0;
    uint16_t unixMode = 0;
    std::string folder;      // '/'-separated, no trailing '/'
    std::string name;        // empty for a folder
};
std::string LevelTwoHeader(const EntryFields& fields);

class LhaFormatWriter : public ArchiveFormatWriter {
public:
    explicit LhaFormatWriter(const LhaWriteSettings& settings) : settings_(settings) {}

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries, WriteFailure* failure) override;
    bool start(OutputFile&, WriteFailure*) override { return true; }
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override;
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out, DataProgress& progress,
                  WriteFailure* failure) override;
    bool finish(OutputFile& out, WriteFailure* failure) override;

private:
    bool writeFile(const SourceItem& item, SourceFile& source, EntryFields fields, bool pack, OutputFile& out,
                   DataProgress& progress, WriteFailure* failure);

    const LhaWriteSettings& settings_;
    struct Stored {
        int64_t offset;
        uint64_t length;  // header and data
    };
    std::vector<Stored> old_;
    int oldFd_ = -1;
};

}  // namespace norvane::engine::lha
