// The seam between the writer components and the format writers. A change to an archive is one
// job: read the old directory (format), decide entry by entry what to keep, replace, add or drop
// (common rules, update_run.h), write everything into a temporary file (format), then put it in
// place. Formats implement ArchiveFormatWriter; the component implements UpdateEvents and turns
// the calls into its published events.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/writing/output_file.h"
#include "engine/writing/source_gathering.h"
#include "engine/writing/write_failure.h"

namespace norvane::engine {

// An entry of the old archive, as the update rules see it.
struct ExistingEntry {
    std::string name;      // shown form: UTF-8 (other code pages decoded as GBK)
    bool isFolder = false;
    time_t mtime = 0;
    uint64_t size = 0;      // unpacked
    uint64_t rawSize = 0;   // bytes copied when the entry is kept
    uint32_t attributes = 0;  // DOS form
};

// Counts the bytes of a new entry's source as they are consumed; false means stop (cancel).
class DataProgress {
public:
    virtual ~DataProgress() = default;
    virtual bool advance(uint64_t bytes) = 0;
};

class ArchiveFormatWriter {
public:
    virtual ~ArchiveFormatWriter() = default;

    // Reads the directory of the old archive open on fd (size bytes). False for an archive the
    // format cannot take apart safely, with the reason in *failure.
    virtual bool readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                               WriteFailure* failure) = 0;
    // Called once before any entry is written (a ZIP keeps bytes before its first entry).
    virtual bool start(OutputFile& out, WriteFailure* failure) = 0;
    // Copies the stored bytes of old entry `index` unchanged.
    virtual bool copyEntry(size_t index, OutputFile& out, WriteFailure* failure) = 0;
    // Called once before the entries are written with the new files in the order addEntry will
    // be asked for them (it may skip some): a format may prepare their data ahead.
    virtual void upcoming(const std::vector<const SourceItem*>& files) { (void)files; }
    // Writes a new entry from disk under storedName.
    virtual bool addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                          DataProgress& progress, WriteFailure* failure) = 0;
    // Writes what follows the entries (a ZIP's central directory, a tar's end blocks).
    virtual bool finish(OutputFile& out, WriteFailure* failure) = 0;
    // Whether the sources must stay on disk until finish() (a format that reads them only then);
    // otherwise each is done with once addEntry returns.
    virtual bool readsSourcesAtFinish() const { return false; }
};

class UpdateEvents {
public:
    virtual ~UpdateEvents() = default;
    virtual bool cancelRequested() = 0;
    virtual void error(int code, const std::string& file, const std::string& extended) = 0;
    // OnBegin: false skips the file. count is the number of files the job will process, or -1
    // when kept entries are being copied.
    virtual bool begin(const std::string& fileName, int count) = 0;
    virtual void end(const std::string& fileName, bool crcPass) = 0;
    virtual void progress(int byFile, int byArchive) = 0;
    // OnReplaceFile: may the new file replace the entry already in the archive?
    virtual bool replaceEntry(const ExistingEntry& old, const SourceItem& replacement) = 0;
    // OnRenameDupeFile: two new files share a name. True with *newName to store under another.
    virtual bool renameDuplicate(const std::string& name, std::string* newName) = 0;
    virtual void deleted(const std::string& name, int count, int maxCount) = 0;
    virtual void tempMoveBegin(const std::string& archive, const std::string& tempFile) = 0;
    virtual void tempMoveProgress(int percent) = 0;
    virtual void tempMoveEnd() = 0;
};

}  // namespace norvane::engine
