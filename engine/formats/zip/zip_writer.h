// Writing ZIP and JAR archives: new entries stored or deflated (libdeflate on worker threads for
// files up to 16 MiB, zlib streaming for larger ones), optionally encrypted with
// WinZip AES-256 (AE-2) or the traditional PKWARE cipher, and the entries of an existing archive
// copied byte for byte. Names are written as UTF-8 with the UTF-8 flag; zip64 fields appear only
// where sizes, offsets or the entry count need them. No data descriptors: every local header
// carries its entry's real sizes and checksum.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/enums.h"
#include "engine/formats/zip/deflate_ahead.h"
#include "engine/formats/zip/zip_update_directory.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::zip {

enum class Encryption { Aes256, Traditional };

struct ZipWriteSettings {
    bool storeOnly = false;                   // CompressMethod cmStore
    TDeflateType deflateType = dtDeflateN;
    std::vector<std::string> storeExtensions;  // ".ZIP", "jpg", ... (any case, dot optional)
    std::string password;                      // empty: no encryption
    Encryption encryption = Encryption::Aes256;
    std::string nameEncoding;                  // code page of existing names; empty: chosen from them
};

// zlib level for each DeflateType: S(uper fast) 1, F(ast) 3, N(ormal) 6, X (maximum) 9.
int deflateLevel(TDeflateType type);
// libdeflate level for each DeflateType: S 1, F 4, N 6, X 8 (its 8 beats zlib's 9 in size).
int libdeflateLevel(TDeflateType type);

class ZipFormatWriter : public ArchiveFormatWriter {
public:
    explicit ZipFormatWriter(const ZipWriteSettings& settings);
    ~ZipFormatWriter() override;

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                       WriteFailure* failure) override;
    bool start(OutputFile& out, WriteFailure* failure) override;
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override;
    void upcoming(const std::vector<const SourceItem*>& files) override;
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                  DataProgress& progress, WriteFailure* failure) override;
    bool finish(OutputFile& out, WriteFailure* failure) override;

private:
    struct EntryWrite;
    bool writeEntry(EntryWrite& entry, OutputFile& out, DataProgress& progress,
                    WriteFailure* failure);

    const ZipWriteSettings& settings_;
    std::unique_ptr<DeflateAhead> ahead_;
    std::unordered_map<const SourceItem*, size_t> aheadIndex_;
    StoredArchive old_;
    int oldFd_ = -1;
    std::vector<CentralRecord> central_;
};

}  // namespace norvane::engine::zip
