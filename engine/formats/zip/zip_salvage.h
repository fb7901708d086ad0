// Rebuilding a damaged ZIP archive from its local headers alone. The damaged file's central
// directory is never trusted: a Horspool search finds every "PK\3\4" signature, each candidate is
// kept when its header, name and data extent are plausible, and kept entries are copied unchanged
// into a new archive that gets a fresh central directory and end record (zip64 records where
// sizes or offsets need them).
//
// Memory stays bounded for any input: a candidate's claimed sizes are checked against the file
// before anything is read for it, names are at most 254 bytes, entry data pass through a fixed
// buffer, and the central directory collects in an unnamed temporary file, not in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/writing/write_failure.h"

namespace norvane::engine {

class FileSource;
class OutputFile;

namespace zip {

// Horspool skip table over a 4-byte signature: each byte maps to the distance from its last
// position in the signature to the signature's end; a byte absent from it to 4.
using SkipTable = std::array<uint8_t, 256>;
SkipTable MakeSkipTable(uint32_t signature);
extern const SkipTable kLocalHeaderSkips;
extern const SkipTable kDescriptorSkips;

// Reads the file through a window so the byte-wise search does not make one call per byte.
class WindowedReader {
public:
    explicit WindowedReader(const FileSource& file);
    int64_t size() const { return size_; }
    // The byte at pos (pos inside the file), or -1 on a read error.
    int byteAt(int64_t pos);
    bool read(int64_t pos, void* out, size_t n);

private:
    const FileSource& file_;
    int64_t size_;
    int64_t windowStart_ = -1;
    size_t windowLen_ = 0;
    std::array<uint8_t, 64 * 1024> window_{};
};

// Finds the next signature whose last byte lies at or after lastBytePos and whose record of
// minRecord bytes fits in the file. Returns the signature's start, or -1.
int64_t FindSignature(WindowedReader& in, int64_t lastBytePos, const SkipTable& table,
                      uint32_t signature, int minRecord);

// What the scan says about one candidate.
struct SalvageCandidate {
    std::string name;          // empty when it was not read or held control characters
    bool kept = false;
    bool dataDamaged = false;  // kept, but the data do not match their CRC-32 (or do not inflate)
    bool dataChecked = false;  // the CRC-32 could be checked (stored or deflated, not encrypted)
};

struct SalvageResult {
    int candidates = 0;
    int kept = 0;
    int damaged = 0;
    bool cancelled = false;
    WriteFailure failure;  // reading the damaged file or writing the new one failed
};

struct SalvageCallbacks {
    std::function<void(const SalvageCandidate&)> onCandidate;
    // Fraction of the damaged file scanned, 0..100.
    std::function<void(int percent)> onProgress;
    std::function<bool()> cancelled;
};

// Scans input and writes the rebuilt archive to out (empty when no entry was kept).
SalvageResult SalvageArchive(const FileSource& input, OutputFile& out, const SalvageCallbacks& callbacks);

}  // namespace zip
}  // namespace norvane::engine
