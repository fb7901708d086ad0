// The interface every format reader implements: walk the entries in archive order, and decode the
// current entry's data into a sink while checking its checksum. Components drive readers; readers
// know nothing of events, patterns or destinations.
//
// Damage a reader can read past is still damage: wherever a call succeeds with err->code set, the
// reader went on past something broken (a factory that returns a reader: the directory was
// damaged and entries were found another way; next() returning true: bytes before this entry were
// skipped; readData() returning Ok: the entry's data checked out, but what follows it is broken).
// The component reports err and carries on, so the user gets what could be read and is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/detect/arc_type.h"
#include "engine/io/data_sink.h"
#include "engine/io/volumes.h"
#include "engine/model/entry.h"
#include "engine/model/enums.h"

namespace norvane::engine {

struct ReadError {
    int code = 0;           // an EngineError number; 0 means no error
    std::string extended;   // detail for OnError's ExtendedMsg
};

// Supplies passwords for encrypted entries, and hears whether each one worked.
class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // The next password to try on the entry; false when there is none left (stop asking).
    virtual bool next(const std::string& entryName, std::string* password) = 0;
    // The password given last was rejected (wrong) or accepted.
    virtual void rejected(const std::string& entryName) = 0;
    virtual void accepted(const std::string& entryName) = 0;
};

enum class DataResult {
    Ok,           // decoded and the checksum matched (or the format has none)
    CrcMismatch,  // decoded completely, checksum wrong
    Failed,       // damaged data or unsupported method; *err says which
    NoPassword,   // encrypted and no password opened it
    Stopped,      // the sink asked to stop
};

// Archive-wide facts a lister reports beside the entries.
struct ArchiveFacts {
    std::string comment;          // ZIP archive comment (raw text, decoded to UTF-8)
    int64_t commentOffset = 0;    // where the comment starts in the file
};

// Where a reader finds its archive, and whom it asks while opening it.
struct ReaderSource {
    std::string path;
    TArcType type = atNA;
    int64_t startOffset = 0;
    // ZIP: some of the archive's headers are missing or damaged (found = those that are intact).
    // Returns true to give up; false reads on from whatever headers remain.
    std::function<bool(THeaderTypeState found)> onCorruptHeaders;
    // A part of a volume set is missing: may name it (see engine/io/volumes.h).
    VolumeQuery onNextVolume;
    // The code page of stored names that are not UTF-8, for formats that do not state it (see
    // SetStoredName); empty: GBK.
    std::string nameEncoding;
};

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // Moves to the next entry and describes it. False at the end (err->code 0) or when the
    // archive cannot be read further (err->code set). True with err->code set: see above.
    virtual bool next(TArcEntry* entry, ReadError* err) = 0;
    // Decodes the current entry. May be called at most once per entry; entries not read are
    // skipped by next().
    virtual DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) = 0;
    // Bytes of the archive file behind us, for progress (an estimate for compressed streams).
    virtual int64_t position() const = 0;
    virtual ArchiveFacts facts() const { return {}; }
    // Whether a walk over the entries alone (next(), no data) costs little and may meet names in
    // an unstated code page: then the components learn the names first and choose the archive's
    // code page before the real walk. False where listing means decoding everything (a
    // compressed tar) or names are always Unicode.
    virtual bool namesWorthAFirstWalk() const { return true; }
};

}  // namespace norvane::engine
