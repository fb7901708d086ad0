// The ARJ reader. The volumes of a set are read as one file, each starting with its own main
// header; a file split over volumes is one entry made of parts, each part packed and checked
// (CRC-32) on its own. Garbled entries are XORed with the password, each password byte plus the
// header's modifier; nothing tells a wrong password but the CRC, so each password offered is
// tried until one decodes cleanly.
#include "engine/formats/arj/arj_reader.h"

#include "common/text_encoding.h"
#include "engine/crypto/secure_clear.h"
#include "engine/formats/arj/arj_fast.h"
#include "engine/formats/arj/arj_header.h"
#include "engine/formats/volume_set.h"
#include "engine/lzh/static_huffman.h"
#include "engine/model/error_codes.h"

#include <memory>

namespace norvane::engine {
namespace {

using arj::ArjHeader;
using arj::HeaderStatus;

// How far into the first volume FindArjMainHeader may look for a main header when the volume does
// not begin with one, as happens behind the program of a self-extracting archive: 1 MiB.
constexpr int64_t kStubSearch = 1 << 20;

// One volume's piece of an entry, holding all that decode needs for it: where its packed bytes
// start, both sizes, its own CRC-32, its method, its flags and the modifier used for garbling.
struct Part {
    int64_t dataOffset;
    uint32_t packedSize, originalSize, crc;
    uint8_t method, flags, passwordModifier;
};

// One listed entry, with its parts in volume order; walk pushes a part whenever it creates an
// Entry, so parts is never empty.
struct Entry {
    ArjHeader header;  // of the first part
    std::vector<Part> parts;
    // The sum of the parts' original sizes, which is the size listed for the entry.
    uint64_t originalSize = 0;
    bool missingStart = false;  // the first part lies in a volume before the first one opened
    // True when the last part read still carries kFlagVolume, meaning the file goes on past the
    // volumes that were read.
    bool continues() const { return parts.back().flags & arj::kFlagVolume; }
};

// XORs the packed bytes with the password, each byte plus the modifier.
class GarbleSource : public ByteSource {
public:
    // Holds references to the input and to the password, so both must outlive it; in decode, the
    // RangeSource and readData's password string do.
    GarbleSource(ByteSource& in, const std::string& password, uint8_t modifier)
        : in_(in), password_(password), modifier_(modifier) {}
    int64_t read(uint8_t* buf, size_t n) override {
        const int64_t got = in_.read(buf, n);
        for (int64_t i = 0; i < got; ++i) {
            // Each key byte is the password byte plus the modifier, wrapping in 8 bits: 'a' (0x61)
            // with modifier 0x05 gives 0x66. at_ persists between read calls, so the key stream
            // runs on across chunk boundaries. The modulo needs a non-empty password, which
            // readData ensures before any decode.
            buf[i] ^= static_cast<uint8_t>(password_[at_] + modifier_);
            at_ = (at_ + 1) % password_.size();
        }
        return got;
    }

private:
    ByteSource& in_;
    const std::string& password_;
    uint8_t modifier_;
    size_t at_ = 0;
};

class ArjReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    // Gives the header offset of the entry that next last returned. It is 0 before the first call
    // and after the end, because next then moves index_ past entries_.size().
    int64_t position() const override {
        return index_ > 0 && index_ <= entries_.size() ? entries_[index_ - 1].header.offset : 0;
    }
    ArchiveFacts facts() const override { return facts_; }

private:
    // Reads every volume's headers. False when the set's last entry goes on in a volume not open.
    bool walk(int64_t startOffset);
    void describe(const Entry& e, TArcEntry* out) const;
    lzh::Decoder* decoderFor(uint8_t method);
    DataResult decode(const Entry& e, DataSink& sink, const std::string* password, ReadError* err);

    FileSource file_;
    std::string nameEncoding_;
    std::vector<Entry> entries_;
    ReadError walkError_;
    ArchiveFacts facts_;
    size_t index_ = 0;
    bool dataRead_ = false, errorReported_ = false;
    std::unique_ptr<lzh::Decoder> stored_, huffman_, fast_;
};

bool ArjReader::open(const ReaderSource& src, ReadError* err) {
    nameEncoding_ = src.nameEncoding;
    std::vector<std::string> parts = ArjVolumes(src.path);
    ReadError setErr;
    // The callback returns the negation of walk's result, so it is true when the set's last entry
    // goes on past the volumes that are open. Only an errOpeningFile from the set walk makes open
    // fail; any other outcome keeps whatever entries walk gathered.
    if (!WalkVolumeSet(
            &file_, &parts, [&](int n) { return ArjVolumeName(src.path, n); }, src.onNextVolume,
            [&] { return !walk(std::max<int64_t>(0, src.startOffset)); }, &setErr) &&
        setErr.code == errOpeningFile) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    // A clean archive with no entries still opens. When walk found damage after some entries, that
    // error is held back and reported by next once those entries have been listed.
    if (entries_.empty() && walkError_.code) {
        *err = walkError_;
        return false;
    }
    return true;
}

bool ArjReader::walk(int64_t startOffset) {
    // Every result is rebuilt from scratch, so walk can run again over a different set of volumes
    // without leaving stale entries behind.
    entries_.clear();
    walkError_ = {};
    facts_ = {};
    for (int part = 0; part < file_.partCount(); ++part) {
        // startOffset applies only to the first volume; each later volume is read from its own
        // start.
        int64_t at = file_.partStart(part) + (part == 0 ? startOffset : 0);
        const int64_t partEnd = part + 1 < file_.partCount() ? file_.partStart(part + 1) : file_.size();
        ArjHeader main;
        // Only the first volume is searched for a main header, which covers a self-extracting
        // stub; any later volume must begin with one, or the volume chain counts as broken.
        // Returning true keeps the entries found so far and does not report the set as unfinished;
        // the error is held in walkError_ for next.
        if (ReadArjHeader(file_, at, &main) != HeaderStatus::Header || main.fileType != arj::kTypeMain) {
            const int64_t found = part == 0 ? arj::FindArjMainHeader(file_, at, kStubSearch) : -1;
            if (found < 0 || ReadArjHeader(file_, found, &main) != HeaderStatus::Header) {
                walkError_ = {part == 0 ? errHeaderNotFound : errBrokenVolumeChain, "ARJ main header"};
                return true;
            }
        }
        if (part == 0) {
            facts_.comment = archiveNameToUtf8(main.comment);
            facts_.commentOffset = main.offset;
        }
        // dataOffset lies past the main header's extended headers, which is where the first file
        // header starts.
        at = main.dataOffset;
        for (;;) {
            ArjHeader h;
            const HeaderStatus s = ReadArjHeader(file_, at, &h);
            // End closes this volume's headers, and the outer loop moves on to the next volume.
            if (s == HeaderStatus::End) break;
            // A main header found among the file headers is treated as damage, just like an
            // unreadable header.
            if (s != HeaderStatus::Header || h.fileType == arj::kTypeMain) {
                walkError_ = {s == HeaderStatus::Truncated ? errUnexpectedEof : errBadFileHeader,
                              "ARJ header at offset " + std::to_string(at - file_.partStart(part))};
                return true;
            }
            // The next header follows the packed data. The position is clamped to partEnd, so a
            // packedSize that runs past the volume stops the walk at the volume boundary instead
            // of jumping into the next volume.
            at = std::min(partEnd, h.dataOffset + static_cast<int64_t>(h.packedSize));
            // Labels are skipped only after at has moved, so their data is stepped over and they
            // never become entries.
            if (h.fileType == arj::kTypeVolumeLabel || h.fileType == arj::kTypeChapterLabel) continue;
            const Part p{h.dataOffset, h.packedSize, h.originalSize, h.crc, h.method, h.flags, h.passwordModifier};
            // A part joins the previous entry only when three things hold: it has kFlagExtFile,
            // the previous entry still continues, and the stored names match byte for byte. Any
            // other part starts a new entry.
            if ((h.flags & arj::kFlagExtFile) && !entries_.empty() && entries_.back().continues() &&
                entries_.back().header.name == h.name) {
                entries_.back().parts.push_back(p);
                entries_.back().originalSize += h.originalSize;
                continue;
            }
            Entry e;
            // A continuation with no open predecessor and a nonzero extendedPosition starts inside
            // a file whose beginning is in an earlier volume that is not open. An extendedPosition
            // of 0 means the part starts at the file's first byte.
            e.missingStart = (h.flags & arj::kFlagExtFile) && h.extendedPosition != 0;
            e.parts.push_back(p);
            e.originalSize = h.originalSize;
            e.header = std::move(h);
            entries_.push_back(std::move(e));
        }
    }
    // This is false only when the last entry's last part carries kFlagVolume.
    return entries_.empty() || !entries_.back().continues();
}

void ArjReader::describe(const Entry& e, TArcEntry* out) const {
    const ArjHeader& h = e.header;
    TArcEntry t;
    SetStoredPath(&t, h.name, nameEncoding_);
    t.IsDirectory = h.fileType == arj::kTypeDirectory;
    // A directory's listed name always ends in '/'.
    if (t.IsDirectory && !t.FileName.empty() && t.FileName.back() != '/') t.FileName += '/';
    t.UnpackedSize = t.IsDirectory ? 0 : e.originalSize;
    for (const Part& p : e.parts) t.PackedSize += p.packedSize;
    // The listed CRC is the last part's. It counts as the CRC of the data only for a single part,
    // because each part's CRC covers that part alone.
    t.CRC = e.parts.back().crc;
    t.CrcIsDataCrc32 = e.parts.size() == 1 && !t.IsDirectory;
    t.MethodCode = h.method;
    // Method 0 is listed as "Stored"; method 3, for example, is listed as "Method 3".
    t.MethodName = h.method == 0 ? "Stored" : "Method " + std::to_string(h.method);
    t.VersionMadeBy = h.version;
    t.VersionNeeded = h.minVersion;
    t.Encrypted = h.flags & arj::kFlagGarbled;
    if (h.host == arj::kHostUnix) {
        // ARJ for Unix keeps Unix times in the date-time fields.
        t.ModTime = static_cast<time_t>(h.dosTime);
        t.DateTime = DateTimeFromUnix(t.ModTime);
    } else {
        t.DateTime = DateTimeFromDos(h.dosTime);
        t.ModTime = UnixFromDateTime(t.DateTime);
    }
    t.HeaderOffset = h.offset;
    uint32_t attr;
    if (h.host == arj::kHostUnix) {
        t.HostOS = kHostUnix;
        // The permission bits are kept. The read-only bit 0x01 is set when the owner's write bit
        // 0200 is clear: mode 0644 gives 0, and mode 0444 gives 0x01.
        t.UnixMode = h.accessMode & 07777;
        attr = (h.accessMode & 0200) ? 0 : 0x01;
    } else {
        t.HostOS = kHostDos;
        // The mask 0x27 keeps the DOS read-only, hidden, system and archive bits.
        attr = h.accessMode & 0x27;
    }
    // The directory bit 0x10 or the archive bit 0x20 is always added.
    if (t.IsDirectory) attr |= 0x10;
    else attr |= 0x20;
    if (t.Encrypted) attr |= kDosAttrEncrypted;
    t.ExternalAttr = attr;
    *out = std::move(t);
}

bool ArjReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    if (index_ < entries_.size()) {
        describe(entries_[index_++], entry);
        // Clearing dataRead_ allows readData exactly once for the entry just described.
        dataRead_ = false;
        return true;
    }
    // After the last entry, index_ is moved past the end, so position and readData see no current
    // entry. A held walk error is reported by the first call that runs out of entries and by no
    // later one.
    index_ = entries_.size() + 1;
    if (walkError_.code && !errorReported_) {
        errorReported_ = true;
        *err = walkError_;
    }
    return false;
}

// Decoders are created on first use and reused for later entries. Methods 1 to 3 share one
// static-Huffman decoder built with kArjParams; method 4 has its own; any other method yields null
// and is reported as unsupported.
lzh::Decoder* ArjReader::decoderFor(uint8_t method) {
    switch (method) {
        case 0:
            if (!stored_) stored_ = std::make_unique<lzh::StoredDecoder>();
            return stored_.get();
        case 1: case 2: case 3:
            if (!huffman_) huffman_ = std::make_unique<lzh::StaticHuffmanDecoder>(lzh::kArjParams);
            return huffman_.get();
        case 4:
            if (!fast_) fast_ = std::make_unique<arj::FastDecoder>();
            return fast_.get();
        default: return nullptr;
    }
}

DataResult ArjReader::decode(const Entry& e, DataSink& sink, const std::string* password, ReadError* err) {
    bool crcOk = true;
    // Every part is written to the same sink in order. Each part goes through its own
    // CheckingSink, so each is checked against its own CRC. A mismatch in one part does not stop
    // the parts after it; it only turns the final result into CrcMismatch.
    for (const Part& p : e.parts) {
        lzh::Decoder* decoder = decoderFor(p.method);
        if (!decoder) {
            *err = {errUnsupportedMethod, "ARJ method " + std::to_string(p.method)};
            return DataResult::Failed;
        }
        RangeSource raw(file_, p.dataOffset, p.packedSize);
        std::unique_ptr<GarbleSource> garbled;
        // Unscrambling happens only when the part is flagged garbled and a password was given;
        // readData supplies a password whenever the entry's first header is garbled. Each part
        // gets a new GarbleSource, so the key restarts at the password's first byte.
        if ((p.flags & arj::kFlagGarbled) && password) garbled = std::make_unique<GarbleSource>(raw, *password, p.passwordModifier);
        CheckingSink checked(sink);
        // The decoder is told to produce the part's originalSize bytes.
        const DecodeStatus s = decoder->decode(garbled ? static_cast<ByteSource&>(*garbled) : raw, p.originalSize, checked);
        if (s == DecodeStatus::Stopped) return DataResult::Stopped;
        if (s != DecodeStatus::Ok) {
            *err = {DecodeErrorCode(s), DecodeStoredPath(e.header.name, nameEncoding_)};
            return DataResult::Failed;
        }
        crcOk = crcOk && checked.crc() == p.crc;
    }
    return crcOk ? DataResult::Ok : DataResult::CrcMismatch;
}

DataResult ArjReader::readData(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    *err = {};
    // Data can be read only for the entry that next just returned, and only once.
    if (index_ == 0 || index_ > entries_.size() || dataRead_) return DataResult::Failed;
    dataRead_ = true;
    const Entry& e = entries_[index_ - 1];
    if (e.header.fileType == arj::kTypeDirectory) return DataResult::Ok;
    // An entry whose start is missing, or whose end lies in a volume that is not open, is refused
    // as a broken volume chain before any password is asked for.
    if (e.missingStart || e.continues()) {
        *err = {errBrokenVolumeChain, DecodeStoredPath(e.header.name, nameEncoding_)};
        return DataResult::Failed;
    }
    if (!(e.header.flags & arj::kFlagGarbled)) return decode(e, sink, nullptr, err);
    const std::string name = DecodeStoredPath(e.header.name, nameEncoding_);
    for (;;) {
        std::string password;
        // The loop ends with NoPassword when there is no password source, when it has no further
        // password, or when the password is empty. An empty password is never tried, since
        // GarbleSource cannot cycle through one.
        if (!passwords || !passwords->next(name, &password) || password.empty()) {
            SecureClear(password);
            *err = {errPasswordFailed, name};
            return DataResult::NoPassword;
        }
        const DataResult result = decode(e, sink, &password, err);
        // A wrong password shows up only as a CRC mismatch or a decode failure. The next password
        // is tried only when the sink can start over; otherwise the failing result is returned as
        // it is, after accepted has been called.
        if ((result == DataResult::CrcMismatch || result == DataResult::Failed) && sink.restart()) {
            SecureClear(password);
            passwords->rejected(name);
            *err = {};
            continue;
        }
        passwords->accepted(name);
        SecureClear(password);
        return result;
    }
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenArjReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<ArjReader>();
    // When open fails, the caller gets null, with err already filled in.
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
