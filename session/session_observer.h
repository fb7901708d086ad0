// What a session's job tells its front end and what it asks: progress, each item's start, end or
// failure, test verdicts, and the questions (an existing target, a password, the next volume of a
// set, a read-only archive, a disk of a spanned set). The window answers with dialogs, the
// command-line tool on the terminal. Every question has a safe default (no, stop), so a front end
// answers only what it can ask, and nothing is replaced or written without a yes.
#pragma once

#include <cstdint>
#include <string>

namespace norvane::session {

// What a job is doing with an item.
enum class Step { Scanning, Adding, Extracting, Testing, Deleting };

// The stages of rewriting an archive around its items: the entries it keeps are copied into the
// new file, then the new file takes the archive's place.
enum class ArchiveStage { CopyingEntries, Replacing, Replaced };

// A target that exists already: on adding, an entry of the same name; on extracting, a file.
struct Conflict {
    bool extracting = false;
    std::string name;          // entry name (adding) or target relative to the destination (extracting)
    // The file on disk, as a full path: extracting, and adding to gzip (which writes whole
    // files, so the file in the way is replaced, not an entry). Empty for an archive entry.
    std::string existingPath;
    int64_t existingSize = 0, incomingSize = 0;
    uint32_t existingTime = 0, incomingTime = 0;  // DOS date and time
};

enum class Choice { Yes, No, YesToAll, NoToAll, Rename, Quit };

struct ConflictAnswer {
    Choice choice = Choice::No;
    // For Rename (extracting only): the new name, written beside the existing file (it may name
    // folders below that file's folder; it may not leave it).
    std::string newName;
};

// The disks of a set spanned over removable media.
enum class DiskRequest { FirstDisk, NextDisk, LastDisk };

class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    virtual void itemStarted(Step /*step*/, const std::string& /*name*/) {}
    // size and packedSize are -1 when the job does not know them.
    virtual void itemDone(Step /*step*/, const std::string& /*name*/, int64_t /*size*/, int64_t /*packedSize*/) {}
    virtual void itemFailed(Step /*step*/, const std::string& /*name*/, const std::string& /*reason*/) {}
    // Percentages of the current item and of the whole job (-1 when unknown).
    virtual void progress(int /*itemPercent*/, int /*overallPercent*/) {}
    virtual void tested(const std::string& /*name*/, bool /*ok*/) {}
    virtual void archiveStage(ArchiveStage /*stage*/) {}

    virtual ConflictAnswer askConflict(const Conflict& /*conflict*/) { return {}; }
    // Adding: two of the new files would be stored under one name (name). Rename with newName
    // stores the later one under that name; No skips it; NoToAll skips it and every later one of
    // the job without asking again.
    virtual ConflictAnswer askDuplicate(const std::string& /*name*/) { return {}; }
    // An encrypted entry needs a password: true with the password to try, false to stop asking.
    // A session asks a few times per archive at most, however many entries are encrypted.
    virtual bool askPassword(const std::string& /*entryName*/, std::string& /*password*/) { return false; }
    // A part of a volume set is missing (exists: the expected file is there but does not fit).
    // True with volumePath set to the part to read; false stops.
    virtual bool askNextVolume(std::string& /*volumePath*/, bool /*exists*/) { return false; }
    // The archive is read-only: true makes it writable by its owner and writes it.
    virtual bool askWriteReadOnly(const std::string& /*archive*/) { return false; }
    // Insert a disk of a spanned set (volume names it, when known): true when it is there.
    virtual bool askDisk(DiskRequest /*request*/, const std::string& /*volume*/) { return false; }

    // Polled between steps: true once the user wants the job to stop.
    virtual bool interrupted() const { return false; }
};

}  // namespace norvane::session
