// Writing a single Microsoft Cabinet with libgcab: one folder, MSZIP or stored (cmStore). libgcab
// writes one folder per cabinet, so one method serves every file and StoreFilesOfType has no
// effect (MSZIP keeps data that do not shrink in stored blocks anyway).
//
// A cabinet's files share compressed folders, so nothing can be copied as it is: an update reads
// the kept files through the engine's reader (any method, Quantum and LZX included) and writes
// them again, with their names, times and attributes. Small kept files are held in memory,
// larger ones in a private spool folder beside the temporary archive, removed afterwards. The
// whole cabinet is written when the update finishes.
//
// What the format cannot hold is refused rather than lost: a cabinet set or a cabinet inside a
// program is not rewritten (its other parts, or the program, would be dropped), and the data of
// one cabinet end at 0x7FFF8000 bytes, and a change that would leave no file at all is refused
// (readers reject an empty cabinet). Folders cannot be stored; the files in them carry their
// paths. A source file that changes while it is being written fails the update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/model/entry.h"
#include "engine/writing/update_job.h"

namespace norvane::engine::cab {

struct CabWriteSettings {
    bool storeOnly = false;                    // CompressMethod cmStore
    std::string archivePath;                   // the cabinet being updated, read by name
    std::string spoolFolder;                   // where kept files wait; empty: beside the archive
};

class CabFormatWriter : public ArchiveFormatWriter {
public:
    explicit CabFormatWriter(const CabWriteSettings& settings);
    ~CabFormatWriter() override;

    bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                       WriteFailure* failure) override;
    bool start(OutputFile&, WriteFailure*) override { return true; }
    bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) override;
    bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                  DataProgress& progress, WriteFailure* failure) override;
    bool finish(OutputFile& out, WriteFailure* failure) override;
    // libgcab reads the new files by their paths while the cabinet is written.
    bool readsSourcesAtFinish() const override { return true; }

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace norvane::engine::cab
