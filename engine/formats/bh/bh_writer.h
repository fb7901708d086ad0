// Writing BlakHole archives: new entries deflated (method 8) or stored (method 0), optionally
// encrypted with the traditional ZIP cipher, and the entries of an existing archive copied byte
// for byte. Each entry's header is written first and completed in place once its data are known.
//
// Method choice: an empty file, CompressMethod cmStore and the StoreFilesOfType extensions are
// stored; a file under 257 bytes is deflated in memory and stored instead when that grows it;
// larger files are always deflated. Names are written as UTF-8 with '\' between folders; a
// folder is an entry of its own with attribute 0x10 and no data.
//
// The format's sizes are 32-bit: a file of 4 GiB or more is refused (25256) rather than written
// with a size that lies. An existing archive that its walk finds damaged is never rewritten.
#pragma once

#include <string>
#include <vector>

#include "engine/formats/bh/bh_layout.h"
#include "engine/model/enums.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::bh {

struct BhWriteSettings {
    bool storeOnly = false;                    // CompressMethod cmStore
    TDeflateType deflateType = dtDeflateN;
    std::vector<std::string> storeExtensions;  // StoreFilesOfType
    std::string password;                      // empty: no encryption
    // Where the entries of an existing archive begin (after the stub of a self-extracting one);
    // the bytes before are kept as they are.
    int64_t startOffset = 0;
};

class BhFormatWriter : public ArchiveFormatWriter {
public:
    explicit BhFormatWriter(const BhWriteSettings& settings) : settings_(settings) {}

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                       WriteFailure* failure) override;
    bool start(OutputFile& out, WriteFailure* failure) override;
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override;
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                  DataProgress& progress, WriteFailure* failure) override;
    bool finish(OutputFile&, WriteFailure*) override { return true; }

private:
    struct NewEntry;
    bool writeFileData(NewEntry& entry, OutputFile& out, DataProgress& progress, WriteFailure* failure);

    const BhWriteSettings& settings_;
    int oldFd_ = -1;
    std::vector<StoredEntry> old_;
};

}  // namespace norvane::engine::bh
