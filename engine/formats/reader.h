// The interface every format reader implements: walk the entries in archive order, and decode the
// current entry's data into a sink while checking its checksum. Components drive readers; readers
// know nothing of events, patterns or destinations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/components/entry.h"

namespace norvane::engine {

struct ReadError {
    int code = 0;           // an EngineError number; 0 means no error
    std::string extended;   // detail for OnError's ExtendedMsg
};

// Receives decoded data. write returns false to stop decoding (write failure or cancel).
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Forgets everything written so far, so that a reader can decode the entry again (a password
    // that passed the cipher's quick check but produced garbage). False when the sink cannot.
    virtual bool restart() { return false; }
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

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // Moves to the next entry and describes it. False at the end (err->code 0) or when the
    // archive cannot be read further (err->code set).
    virtual bool next(TArcEntry* entry, ReadError* err) = 0;
    // Decodes the current entry. May be called at most once per entry; entries not read are
    // skipped by next().
    virtual DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) = 0;
    // Bytes of the archive file behind us, for progress (an estimate for compressed streams).
    virtual int64_t position() const = 0;
    virtual ArchiveFacts facts() const { return {}; }
};

}  // namespace norvane::engine
