// The local-header scan and the rebuild of a damaged ZIP archive (see zip_salvage.h).
#include "engine/formats/zip/zip_salvage.h"

#include "common/byte_order.h"
#include "common/crc.h"
#include "common/temp_file.h"
#include "engine/formats/zip/zip_writer_records.h"
#include "engine/io/file_source.h"
#include "engine/writing/output_file.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace norvane::engine::zip {

// Builds the Horspool table for a signature stored little-endian, so byte i of the value sits at
// file position i and its distance to the end is 3 - i; for "PK\3\4" that gives 'P' 3, 'K' 2, 3
// one, 4 zero, and every other byte 4. A repeated byte keeps the smaller distance because higher
// bytes are written later.
SkipTable MakeSkipTable(uint32_t signature) {
    SkipTable t;
    t.fill(4);
    for (int i = 0; i < 4; ++i) t[(signature >> (8 * i)) & 0xFF] = static_cast<uint8_t>(3 - i);
    return t;
}

const SkipTable kLocalHeaderSkips = MakeSkipTable(kLocalHeaderSignature);
const SkipTable kDescriptorSkips = MakeSkipTable(kDataDescriptorSignature);

WindowedReader::WindowedReader(const FileSource& file) : file_(file), size_(file.size()) {}

// The window is refilled starting at pos whenever pos falls outside it, so a forward scan reads
// each 64 KiB stretch once; a position past the end or a failed or empty read gives -1.
int WindowedReader::byteAt(int64_t pos) {
    if (pos < 0 || pos >= size_) return -1;
    if (windowStart_ < 0 || pos < windowStart_ || pos >= windowStart_ + static_cast<int64_t>(windowLen_)) {
        const int64_t got = file_.readAt(pos, window_.data(), window_.size());
        if (got <= 0) return -1;
        windowStart_ = pos;
        windowLen_ = static_cast<size_t>(got);
    }
    return window_[static_cast<size_t>(pos - windowStart_)];
}

bool WindowedReader::read(int64_t pos, void* out, size_t n) {
    // n is compared with the file size first, so size_ - n cannot go negative and pos + n is never
    // formed; a range that does not fit fails without reading.
    if (pos < 0 || n > static_cast<uint64_t>(size_) || pos > size_ - static_cast<int64_t>(n)) return false;
    return file_.readExact(pos, out, n);
}

// pos is where the signature's last byte may be. A nonzero table entry skips ahead; a zero entry
// means the last byte matches, so the four bytes ending there are compared. On a mismatch, or a
// record that would not fit, the next last byte tried is four past this one. A read error ends the
// search as not found.
int64_t FindSignature(WindowedReader& in, int64_t pos, const SkipTable& table, uint32_t signature, int minRecord) {
    while (pos < in.size()) {
        const int b = in.byteAt(pos);
        if (b < 0) return -1;
        if (table[static_cast<size_t>(b)] != 0) {
            pos += table[static_cast<size_t>(b)];
            continue;
        }
        const int64_t start = pos - 3;
        uint8_t sig[4];
        if (start >= 0 && in.read(start, sig, 4) && loadLe32(sig) == signature && start + minRecord <= in.size())
            return start;
        pos = start + 7;
    }
    return -1;
}

namespace {

// kMaxName bounds the name buffer on the stack in examine; kPiece is the copy buffer's size and
// the point at which central records are flushed to the temporary file.
constexpr size_t kMaxName = 254;
constexpr size_t kPiece = 256 * 1024;

// One candidate's local header as read from the damaged file.
struct LocalHeader {
    int64_t offset = 0;
    uint16_t versionNeeded = 0, flags = 0, method = 0;
    uint32_t dosDateTime = 0, crc = 0;
    uint64_t compressedSize = 0, uncompressedSize = 0;
    uint16_t nameLength = 0, extraLength = 0;
    bool zip64 = false;  // the extra field carries a zip64 record
    std::string name;
};

// Reads the zip64 record of a local header's extra field into the sizes it replaces.
void applyZip64(const std::string& extra, LocalHeader* h) {
    // The local zip64 record lists the uncompressed size, then the compressed size. With
    // uncompressed 1000, compressed 0xFFFFFFFF and a 16-byte record, the first 8 bytes are skipped
    // and the compressed size is read from bytes 8 to 15.
    std::string data;
    if (!findExtraField(extra, kExtraZip64, &data)) return;
    h->zip64 = true;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    size_t at = 0;
    // A local header's zip64 record holds both sizes; read those whose classic field says so.
    if (h->uncompressedSize == kMax32 && at + 8 <= data.size()) h->uncompressedSize = loadLe64(p + at), at += 8;
    else if (data.size() >= 16) at += 8;
    if (h->compressedSize == kMax32 && at + 8 <= data.size()) h->compressedSize = loadLe64(p + at);
}

// Verifies an entry's data against its CRC-32 while the bytes are copied.
class DataCheck {
public:
    // Only unencrypted stored or deflated data can be checked; deflate is inflated raw (negative
    // window bits, no zlib header). If inflateInit2 fails, the entry is treated as uncheckable and
    // intact() reports true.
    DataCheck(const LocalHeader& h) : header_(h) {
        checkable_ = !(h.flags & kFlagEncrypted) && (h.method == kMethodStore || h.method == kMethodDeflate);
        if (checkable_ && h.method == kMethodDeflate) {
            std::memset(&z_, 0, sizeof z_);
            inflating_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
            if (!inflating_) checkable_ = false;
        }
    }
    ~DataCheck() {
        if (inflating_) inflateEnd(&z_);
    }
    bool checkable() const { return checkable_; }
    // Stored bytes go straight into the CRC. Deflated bytes are inflated in 64 KiB pieces, and the
    // CRC and byte count cover the output. Input after the stream's end is ignored. A Z_BUF_ERROR
    // that leaves input unread and produces nothing marks the stream broken so the loop cannot
    // spin.
    void feed(const uint8_t* data, size_t n) {
        if (!checkable_ || broken_) return;
        if (header_.method == kMethodStore) {
            crc_.update(data, n);
            produced_ += n;
            return;
        }
        z_.next_in = const_cast<uint8_t*>(data);
        z_.avail_in = static_cast<uInt>(n);
        while (z_.avail_in > 0 && !ended_) {
            z_.next_out = out_;
            z_.avail_out = sizeof out_;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const size_t got = sizeof out_ - z_.avail_out;
            crc_.update(out_, got);
            produced_ += got;
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR) { broken_ = true; return; }
            if (rc == Z_BUF_ERROR && z_.avail_in > 0 && got == 0) { broken_ = true; return; }
        }
    }
    // Deflated data must reach the stream's end, and both CRC and length must equal the header's
    // values, which came from the descriptor when the entry has one.
    bool intact() const {
        if (!checkable_) return true;
        if (broken_ || (header_.method == kMethodDeflate && !ended_)) return false;
        return crc_.value() == header_.crc && produced_ == header_.uncompressedSize;
    }

private:
    // A reference: the DataCheck must not outlive the LocalHeader it was built from.
    const LocalHeader& header_;
    bool checkable_ = false, inflating_ = false, broken_ = false, ended_ = false;
    z_stream z_{};
    Crc32 crc_;
    uint64_t produced_ = 0;
    uint8_t out_[64 * 1024];
};

class Salvager {
public:
    Salvager(const FileSource& input, OutputFile& out, const SalvageCallbacks& cb)
        : file_(input), in_(input), out_(out), cb_(cb) {}

    // Each kept entry is copied at once and its central record queued. The end record is written
    // only when at least one entry was kept and nothing failed, so otherwise out receives no
    // directory. The temporary file is closed on every path that opened it.
    SalvageResult run() {
        directoryFd_ = createUnnamedTempFile({}, "nvz");
        if (directoryFd_ < 0) {
            result_.failure.set(errCreatingFile, "", std::strerror(errno));
            return result_;
        }
        // A last byte at 3 lets a signature start at offset 0.
        int64_t restart = 3;
        while (!result_.failure.failed()) {
            if (cb_.cancelled && cb_.cancelled()) {
                result_.cancelled = true;
                result_.failure.set(errUserCanceled, "");
                break;
            }
            const int64_t at = FindSignature(in_, restart, kLocalHeaderSkips, kLocalHeaderSignature,
                                             static_cast<int>(kLocalHeaderSize));
            if (at < 0) break;
            if (cb_.onProgress && in_.size() > 0) cb_.onProgress(static_cast<int>(at * 100 / in_.size()));
            LocalHeader h;
            int64_t end = 0;
            SalvageCandidate candidate;
            ++result_.candidates;
            if (examine(at, &h, &end, &candidate.name)) {
                candidate.kept = true;
                copyEntry(h, end, &candidate);
                if (result_.failure.failed()) break;
                ++result_.kept;
                if (candidate.dataDamaged) ++result_.damaged;
                if (cb_.onCandidate) cb_.onCandidate(candidate);
                // The next signature may begin right where this entry ends, descriptor included.
                restart = end + 3;
            } else {
                if (cb_.onCandidate) cb_.onCandidate(candidate);
                // Passes over this signature's four bytes, so the next candidate starts at least
                // at at + 4.
                restart = at + 4 + 3;
            }
        }
        if (!result_.failure.failed() && result_.kept > 0) writeDirectory();
        if (directoryFd_ >= 0) ::close(directoryFd_);
        if (cb_.onProgress) cb_.onProgress(100);
        return result_;
    }

private:
    // The plausibility rules. True with the entry's end (after its data or its descriptor).
    bool examine(int64_t at, LocalHeader* h, int64_t* end, std::string* reportedName) {
        // A candidate is refused when its header cannot be read, its name is empty, longer than
        // 254 bytes or holds a byte below 32, or its extra field or data run past the file.
        // reportedName is set once the name passes, even if the data checks later refuse the
        // entry.
        uint8_t b[kLocalHeaderSize];
        if (!in_.read(at, b, sizeof b)) return false;
        h->offset = at;
        h->versionNeeded = loadLe16(b + 4);
        h->flags = loadLe16(b + 6);
        h->method = loadLe16(b + 8);
        h->dosDateTime = loadLe32(b + 10);
        h->crc = loadLe32(b + 14);
        h->compressedSize = loadLe32(b + 18);
        h->uncompressedSize = loadLe32(b + 22);
        h->nameLength = loadLe16(b + 26);
        h->extraLength = loadLe16(b + 28);
        if (h->nameLength == 0 || h->nameLength > kMaxName) return false;
        char name[kMaxName];
        if (!in_.read(at + kLocalHeaderSize, name, h->nameLength)) return false;
        for (size_t i = 0; i < h->nameLength; ++i)
            if (static_cast<uint8_t>(name[i]) < 32) return false;
        h->name.assign(name, h->nameLength);
        *reportedName = h->name;

        const int64_t dataStart = at + static_cast<int64_t>(kLocalHeaderSize) + h->nameLength + h->extraLength;
        // Checked before the extra field is read, and it keeps in_.size() - dataStart non-negative
        // on the size test below.
        if (dataStart > in_.size()) return false;
        if (h->extraLength > 0) {
            std::string extra(h->extraLength, '\0');
            if (!in_.read(at + static_cast<int64_t>(kLocalHeaderSize) + h->nameLength, extra.data(), extra.size()))
                return false;
            applyZip64(extra, h);
        }
        if (h->flags & kFlagDataDescriptor) return findDescriptor(dataStart, h, end);
        if (h->compressedSize > static_cast<uint64_t>(in_.size() - dataStart)) return false;
        *end = dataStart + static_cast<int64_t>(h->compressedSize);
        return true;
    }

    // The descriptor after the data: its compressed size must equal the distance from the data
    // start. A signature inside the data (its size claims more than the distance) is passed over.
    bool findDescriptor(int64_t dataStart, LocalHeader* h, int64_t* end) {
        const size_t size = h->zip64 ? 24 : 16;
        int64_t from = dataStart + 3;
        for (;;) {
            const int64_t d = FindSignature(in_, from, kDescriptorSkips, kDataDescriptorSignature, static_cast<int>(size));
            if (d < 0) return false;
            uint8_t b[24];
            if (!in_.read(d, b, size)) return false;
            const uint64_t compressed = h->zip64 ? loadLe64(b + 8) : loadLe32(b + 8);
            const uint64_t distance = static_cast<uint64_t>(d - dataStart);
            if (compressed > distance) {
                from = d + 4 + 3;
                continue;
            }
            if (compressed != distance) return false;
            h->crc = loadLe32(b + 4);
            h->compressedSize = compressed;
            h->uncompressedSize = h->zip64 ? loadLe64(b + 16) : loadLe32(b + 12);
            *end = d + static_cast<int64_t>(size);
            return true;
        }
    }

    // Copies header, name, extra field, data (and descriptor) unchanged, checking the data.
    void copyEntry(const LocalHeader& h, int64_t end, SalvageCandidate* candidate) {
        // The output position is taken before any byte is written, so the central record points at
        // the copy. The whole range from the header to end is copied, and only its overlap with
        // the data range is fed to the check.
        const uint64_t newOffset = out_.position();
        DataCheck check(h);
        candidate->dataChecked = check.checkable();
        const int64_t dataStart = h.offset + static_cast<int64_t>(kLocalHeaderSize) + h.nameLength + h.extraLength;
        const int64_t dataEnd = dataStart + static_cast<int64_t>(h.compressedSize);
        std::vector<uint8_t>& buf = buffer();
        for (int64_t pos = h.offset; pos < end;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), end - pos));
            if (!in_.read(pos, buf.data(), n)) {
                result_.failure.set(errReadingFile, "");
                return;
            }
            const int64_t from = std::max(pos, dataStart), to = std::min(pos + static_cast<int64_t>(n), dataEnd);
            if (from < to) check.feed(buf.data() + (from - pos), static_cast<size_t>(to - from));
            if (!out_.write(buf.data(), n)) {
                result_.failure = out_.failure();
                return;
            }
            pos += static_cast<int64_t>(n);
        }
        candidate->dataDamaged = !check.intact();

        CentralRecord r;
        // Records carry no host or attributes from the damaged file; only the local header's
        // fields and the new offset.
        r.versionMadeBy = 0;
        r.versionNeeded = h.versionNeeded;
        r.flags = h.flags;
        r.method = h.method;
        r.dosDateTime = h.dosDateTime;
        r.crc = h.crc;
        r.compressedSize = h.compressedSize;
        r.uncompressedSize = h.uncompressedSize;
        r.localHeaderOffset = newOffset;
        r.name = h.name;
        appendDirectory(serializeCentral(r));
    }

    // Records collect in memory up to kPiece bytes, then move to the temporary file, so memory
    // stays bounded whatever the entry count.
    void appendDirectory(const std::string& record) {
        directory_ += record;
        ++entries_;
        if (directory_.size() >= kPiece) flushDirectory();
    }

    // Short writes continue and EINTR retries; directorySize_ counts only bytes that reached the
    // file. On an error the failure is set and the unwritten records stay in directory_.
    void flushDirectory() {
        const char* p = directory_.data();
        size_t left = directory_.size();
        while (left > 0) {
            const ssize_t w = ::write(directoryFd_, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                result_.failure.set(writeErrorCode(errno), "", std::strerror(errno));
                return;
            }
            p += w;
            left -= static_cast<size_t>(w);
            directorySize_ += static_cast<uint64_t>(w);
        }
        directory_.clear();
    }

    // Flushes the last records, then copies the temporary file after the entries and appends the
    // end record with the entry count, the directory's start and its size.
    void writeDirectory() {
        flushDirectory();
        if (result_.failure.failed()) return;
        const uint64_t start = out_.position();
        if (!out_.copyFrom(directoryFd_, 0, directorySize_) ||
            !out_.write(serializeEnd(entries_, start, directorySize_, {})))
            result_.failure = out_.failure();
    }

    // Allocated on first use and reused for every entry.
    std::vector<uint8_t>& buffer() {
        if (buffer_.empty()) buffer_.resize(kPiece);
        return buffer_;
    }

    const FileSource& file_;
    WindowedReader in_;
    OutputFile& out_;
    const SalvageCallbacks& cb_;
    SalvageResult result_;
    int directoryFd_ = -1;
    std::string directory_;
    uint64_t directorySize_ = 0;
    uint64_t entries_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace

// Each call uses a fresh Salvager, so no state carries over between archives.
SalvageResult SalvageArchive(const FileSource& input, OutputFile& out, const SalvageCallbacks& callbacks) {
    return Salvager(input, out, callbacks).run();
}

}  // namespace norvane::engine::zip
