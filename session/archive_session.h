// An archive as the window and the command-line tool work on it: a session of one of two kinds,
// the Vqz format through VqzLib and every other format through the engine's components, with the
// same operations (examine, list, capabilities, comment) and the same jobs (add, extract, test,
// delete), which report through one SessionObserver. Further jobs (convert, repair, encode) are
// further member functions of the same shape: settings in, observer for progress and questions,
// a Result out. Qt-free; libraries report through results, never exceptions.
//
// Names: what a listing gives as storedName is what the jobs select by. For Vqz archives those are
// the stored bytes (GBK or UTF-8, '\' between folders), so a selection reaches VqzLib as the bytes
// it holds; the engine selects by the UTF-8 names it reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/detect/arc_type.h"
#include "engine/formats/registry.h"
#include "session/engine_writer_settings.h"
#include "session/session_observer.h"

namespace norvane::session {

enum class ArchiveKind { Vqz, Engine };

struct ArchiveEntry {
    std::string storedName;     // what jobs select by (see above)
    std::string name;           // UTF-8, '/' between components, a folder without a trailing '/'
    bool isFolder = false;
    int64_t size = 0;
    int64_t packedSize = 0;
    double dateTime = 0;        // days since 1899-12-30, local time
    uint32_t dosDateTime = 0;   // local DOS date and time, 0 when unknown
    std::string attributeText;  // the engine's attribute letters, '_' for absent ones; 'd' for folders
    uint32_t attributes = 0;    // Windows attribute bits
    uint32_t crc = 0;           // as the format stores it
    int ratio = 0;              // space saved in percent
    bool encrypted = false;
    std::string method;         // e.g. "LZMA:2", "Deflate"
};

// Receives a listing entry by entry, in archive order, so that 100,000 entries cost no copy.
class ListingSink {
public:
    virtual ~ListingSink() = default;
    virtual void entry(const ArchiveEntry& entry) = 0;
};

struct ListingSummary {
    bool hasComment = false;  // the archive carries a comment the window offers on opening
    std::string comment;      // as stored (Vqz: bytes; engine: UTF-8)
    int64_t packedTotal = 0;
    int64_t originalTotal = 0;
    bool damagedHeaders = false;  // a directory or header was damaged: the list shows what could be read
    // The code page the names without a stated one were read in (an iconv name), empty when the
    // archive has none such.
    std::string nameEncoding;
};

// How an operation ended; the command-line tool turns these into exit codes.
enum class Outcome {
    Ok,
    ArchiveMissing,
    ArchiveDamaged,  // not an archive of this kind, or a check failed
    Cancelled,       // the user said quit, or interrupted
    Failed,          // writing failed, a destination is unusable, some items were not processed
};

struct Result {
    Outcome outcome = Outcome::Ok;
    std::string message;  // empty when Ok
    bool ok() const { return outcome == Outcome::Ok; }
};

// What the program may do with the open archive.
struct Capabilities {
    ArchiveKind kind = ArchiveKind::Engine;
    TArcType type = atNA;                // engine: the detected type; Vqz: atNA
    std::string typeName;                // engine: the type's display name; Vqz: empty
    engine::FormatCapabilities format;   // what the format allows
    bool extract = false;                // an extractor reads this archive
    bool add = false;                    // files can be added to it
    bool remove = false;                 // entries can be deleted from it
};

struct AddSettings {
    int level = 3;        // 0 store .. 3 best
    bool recurse = true;
    int pathMode = 2;     // 1 names only, 2 relative to the item, 3 full path without the root
    bool lossyImages = false;
    Choice onConflict = Choice::Rename;  // YesToAll / NoToAll answer every query; Rename: ask
    // Engine archives: the writer as the window's dialogs configure it; the four values above
    // then only matter for Vqz.
    std::optional<EngineWriterSettings> engineWriter;
};

struct ExtractSettings {
    std::string destination;  // folder; created when missing
    bool flatten = false;     // without stored folders
    Choice onConflict = Choice::Rename;  // YesToAll: overwrite, NoToAll: never, Rename: ask
    bool unpackNestedTar = true;  // a gzip file that holds a tar archive: unpack the tar too
};

struct TestReport {
    int code = 0;             // the format's own result code
    std::string explanation;  // that code in words
};

class ArchiveSession {
public:
    explicit ArchiveSession(std::string path) : path_(std::move(path)) {}
    virtual ~ArchiveSession();
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;

    const std::string& path() const { return path_; }
    virtual ArchiveKind kind() const = 0;

    // Examines the file: Ok, ArchiveMissing, or ArchiveDamaged when it is not an archive of this
    // kind. Jobs examine it themselves; capabilities() needs it first.
    virtual Result open() = 0;
    virtual Capabilities capabilities() const = 0;

    virtual Result list(ListingSink& sink, ListingSummary& summary) = 0;
    // The archive comment as stored (empty when there is none).
    virtual Result readComment(std::string& text) = 0;
    // An empty text removes the comment. Every entry is kept as it is.
    virtual Result setComment(const std::string& text, SessionObserver& observer) = 0;

    // items: files and folders on disk (a folder brings its contents).
    virtual Result add(const std::vector<std::string>& items, const AddSettings& settings,
                       SessionObserver& observer) = 0;
    // patterns: stored names or the format's patterns ('/' accepted as separator, a folder
    // selects what is below it); empty selects all.
    virtual Result extract(const std::vector<std::string>& patterns, const ExtractSettings& settings,
                           SessionObserver& observer) = 0;
    virtual Result test(SessionObserver& observer, TestReport& report) = 0;
    virtual Result remove(const std::vector<std::string>& patterns, SessionObserver& observer) = 0;

    // The password tried on encrypted entries and given to new ones (formats that encrypt).
    // Wiped when replaced and when the session ends.
    void setPassword(std::string password);

    // The code page of stored names in formats that do not state it (an iconv name such as
    // "CP866"), or empty to choose it for each archive from its names. Vqz names are GBK or
    // UTF-8 by the format and are not affected.
    void setNameEncoding(std::string encoding) { nameEncoding_ = std::move(encoding); }
    const std::string& nameEncoding() const { return nameEncoding_; }

protected:
    const std::string& password() const { return password_; }

private:
    std::string path_;
    std::string password_;
    std::string nameEncoding_;
};

// The session for an archive path: ".vqz" (any case) goes to VqzLib, every other name to the
// engine. Nothing is read until open() or a job.
std::unique_ptr<ArchiveSession> MakeSession(const std::string& path);

// The name is one of the Vqz format (its extension is ".vqz", any case).
bool IsVqzPath(const std::string& path);

}  // namespace norvane::session
