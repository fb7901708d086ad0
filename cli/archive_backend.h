// What norvane-cli asks of an archive format: list, add, extract, test, delete and comment, with
// progress and questions going back to the front end through an OperationObserver. The front end
// (argument parsing, printing, prompts) knows no format; each format is one backend file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvane::cli {

struct ArchiveEntry {
    std::string name;  // UTF-8, '/' between components (as received: may hold control characters)
    bool isFolder = false;
    int64_t size = 0;
    int64_t packedSize = 0;
    uint32_t dosDateTime = 0;  // local DOS date and time, 0 when unknown
    uint32_t attributes = 0;   // Windows attributes
    uint32_t crc = 0;          // CRC-32 as the format stores it
    std::string method;        // e.g. "LZMA:2", "Store"
};

struct ArchiveListing {
    std::vector<ArchiveEntry> entries;
    std::string comment;
    int64_t packedTotal = 0;
    int64_t originalTotal = 0;
};

// How an operation ended; the front end turns these into exit codes.
enum class Outcome {
    Ok,
    ArchiveMissing,
    ArchiveDamaged,  // not an archive of this format, or a check failed
    Cancelled,       // the user said quit, or interrupted
    Failed,          // writing failed, a destination is unusable, some items were not processed
};

struct Result {
    Outcome outcome = Outcome::Ok;
    std::string message;  // empty when Ok
};

// A target that exists already: on adding, an entry of the same name; on extracting, a file.
struct Conflict {
    bool extracting = false;
    std::string name;  // entry name (adding) or target relative to the destination (extracting)
    int64_t existingSize = 0, incomingSize = 0;
    uint32_t existingTime = 0, incomingTime = 0;  // DOS date and time
};

enum class Choice { Yes, No, YesToAll, NoToAll, Rename, Quit };

struct ConflictAnswer {
    Choice choice = Choice::No;
    std::string newName;  // for Rename: relative to the destination, '/' separators
};

class OperationObserver {
public:
    virtual ~OperationObserver() = default;
    // A new item starts: verb ("adding", "extracting", ...) and its name.
    virtual void itemStarted(const std::string& verb, const std::string& name) = 0;
    virtual void itemDone(const std::string& name, int64_t size, int64_t packedSize) = 0;
    virtual void itemFailed(const std::string& name, const std::string& reason) = 0;
    // Percentages of the current item and of the whole operation (-1 when unknown).
    virtual void progress(int itemPercent, int overallPercent) = 0;
    virtual void tested(const std::string& name, bool ok) = 0;
    virtual ConflictAnswer askConflict(const Conflict& conflict) = 0;
    // Polled between steps: true once the user interrupted (Ctrl-C).
    virtual bool interrupted() const = 0;
};

struct AddSettings {
    int level = 3;        // 0 store .. 3 best
    bool recurse = true;
    int pathMode = 2;     // 1 names only, 2 relative to the item, 3 full path without the root
    bool lossyImages = false;
    Choice onConflict = Choice::Rename;  // YesToAll / NoToAll answer every query; Rename: ask
};

struct ExtractSettings {
    std::string destination;  // folder; created when missing
    bool flatten = false;     // without stored folders
    Choice onConflict = Choice::Rename;  // YesToAll: overwrite, NoToAll: never, Rename: ask
};

struct TestReport {
    int code = 0;             // the format's own result code
    std::string explanation;  // that code in words
};

class ArchiveBackend {
public:
    virtual ~ArchiveBackend() = default;
    virtual Result list(const std::string& archive, ArchiveListing& listing) = 0;
    virtual Result add(const std::string& archive, const std::vector<std::string>& items,
                       const AddSettings& settings, OperationObserver& observer) = 0;
    // patterns: the format's selection patterns ('/' accepted as separator); empty selects all.
    virtual Result extract(const std::string& archive, const std::vector<std::string>& patterns,
                           const ExtractSettings& settings, OperationObserver& observer) = 0;
    virtual Result test(const std::string& archive, OperationObserver& observer, TestReport& report) = 0;
    virtual Result remove(const std::string& archive, const std::vector<std::string>& patterns,
                          OperationObserver& observer) = 0;
    // An empty text removes the comment.
    virtual Result setComment(const std::string& archive, const std::string& text) = 0;
};

// The backend for an archive path: ".vqz" goes to VqzLib, every other name to the multi-format
// engine. password (engine formats): tried on encrypted entries, used for new ones.
std::unique_ptr<ArchiveBackend> backendFor(const std::string& archive, const std::string& password = {});

}  // namespace norvane::cli
