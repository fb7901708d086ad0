// The ACE reader: lists what the header walk found and decodes entries. In a solid archive an
// entry continues the dictionary of the ones before it, so entries the caller skips are decoded
// into nothing first; a damaged entry leaves the rest of its run unreadable.
#include "engine/formats/ace/ace_reader.h"

#include "common/text_encoding.h"
#include "engine/crypto/secure_clear.h"
#include "engine/formats/ace/ace_archive.h"
#include "engine/formats/ace/ace_cipher.h"
#include "engine/formats/ace/ace_decoder.h"
#include "engine/formats/password_attempts.h"
#include "engine/formats/solid_run.h"
#include "engine/io/byte_stream.h"
#include "engine/formats/volume_set.h"
#include "engine/model/error_codes.h"

#include <memory>

namespace norvane::engine {
namespace {

using ace::AceFile;

// An entry's packed bytes, its parts in the volumes joined.
class PartsSource : public ByteSource {
public:
    // Both the file and the parts list are held by reference and must outlive this source.
    PartsSource(const FileSource& file, const std::vector<ace::DataPart>& parts) : file_(file), parts_(parts) {}
    int64_t read(uint8_t* buf, size_t n) override {
        size_t done = 0;
        while (done < n && part_ < parts_.size()) {
            const ace::DataPart& p = parts_[part_];
            // A part that is used up, or empty, moves reading to the next one.
            if (used_ >= p.size) {
                ++part_;
                used_ = 0;
                continue;
            }
            // A read never asks past the end of the current part, so bytes beyond it in the volume
            // are not taken.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, p.size - used_));
            const int64_t got = file_.readAt(p.offset + static_cast<int64_t>(used_), buf + done, want);
            // At a failure or end of file, the bytes already read are returned; -1 only when none
            // were.
            if (got <= 0) return done ? static_cast<int64_t>(done) : -1;
            done += static_cast<size_t>(got);
            used_ += static_cast<uint64_t>(got);
        }
        return static_cast<int64_t>(done);
    }

private:
    const FileSource& file_;
    const std::vector<ace::DataPart>& parts_;
    size_t part_ = 0;
    uint64_t used_ = 0;
};

class AceReader : public ArchiveReader {
public:
    // The last working password is wiped when the reader goes away.
    ~AceReader() override { SecureClear(password_); }

    bool open(const ReaderSource& src, ReadError* err) {
        nameEncoding_ = src.nameEncoding;
        std::vector<std::string> parts = AceVolumes(src.path);
        ReadError setErr;
        const bool whole = WalkVolumeSet(
            &file_, &parts, [&](int n) { return AceVolumeName(src.path, n); }, src.onNextVolume,
            [&] {
                // The walk's goesOn flag is what the volume walk gets back.
                walk_ = ace::WalkAceArchive(file_, std::max<int64_t>(0, src.startOffset));
                return walk_.goesOn;
            },
            &setErr);
        // Only a failure to open a file fails the open; other volume problems keep whatever
        // entries were found.
        if (!whole && setErr.code == errOpeningFile) {
            *err = setErr;
            return false;
        }
        // A header error with no entries is fatal; with entries, next() reports it after the last
        // one.
        if (walk_.files.empty() && walk_.error.code) {
            *err = walk_.error;
            return false;
        }
        return true;
    }

    // index_ runs one past the list, so walk_.error is reported exactly once; calls after that
    // return false with no error.
    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        if (index_ < walk_.files.size()) {
            describe(walk_.files[index_++], entry);
            // This allows one readData call per listed entry.
            dataRead_ = false;
            return true;
        }
        if (index_ == walk_.files.size()) {
            ++index_;
            *err = walk_.error;
        }
        return false;
    }

    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;

    int64_t position() const override {
        // This is the header offset of the current entry; before the first entry or past the end,
        // it is the file size.
        return index_ > 0 && index_ <= walk_.files.size() ? walk_.files[index_ - 1].headerOffset : file_.size();
    }

    ArchiveFacts facts() const override {
        ArchiveFacts f;
        f.comment = archiveNameToUtf8(walk_.comment);
        return f;
    }

private:
    void describe(const AceFile& f, TArcEntry* out) const;
    bool takesPart(const AceFile& f) const { return !f.isDirectory(); }
    DataResult decodeWithRun(size_t k, DataSink& sink, const std::string* password, ReadError* err);
    DataResult decodeOne(size_t k, DataSink& sink, const std::string* password, ReadError* err);

    std::string nameEncoding_;
    FileSource file_;
    ace::AceWalk walk_;
    ace::AceDecoder decoder_;
    size_t index_ = 0;
    bool dataRead_ = false;
    // The last entry whose data went through the decoder, and whether its run is intact since.
    SolidRunState run_;
    std::string password_;  // opened the last encrypted entry; skipped solid entries need it too
};

void AceReader::describe(const AceFile& f, TArcEntry* out) const {
    TArcEntry t;
    SetStoredName(&t, f.name, nameEncoding_);
    t.IsDirectory = f.isDirectory();
    if (t.IsDirectory && !t.FileName.empty() && t.FileName.back() != '/' && t.FileName.back() != '\\') t.FileName += '/';
    t.UnpackedSize = t.IsDirectory ? 0 : f.size;
    t.PackedSize = f.packedSize;
    // The stored checksum is the complement of the data's CRC-32; decodeOne compares against it
    // the same way.
    t.CRC = ~f.crc;
    t.CrcIsDataCrc32 = !t.IsDirectory;
    t.Encrypted = f.encrypted();
    t.MethodCode = f.method;
    t.MethodName = f.method == 0 ? "Stored" : f.method == 1 ? "LZ77" : f.method == 2 ? "Blocked" : "?";
    t.VersionNeeded = walk_.versionNeeded;
    t.DateTime = DateTimeFromDos(f.dosTime);
    t.ModTime = UnixFromDateTime(t.DateTime);
    t.HeaderOffset = f.headerOffset;
    // For host 3, the attributes are taken as Unix, with the low 12 bits as mode. Otherwise the
    // low 16 bits are DOS attributes plus the encrypted flag.
    if (walk_.host == 3) {
        t.HostOS = kHostUnix;
        t.ExternalAttr = f.attributes;
        t.UnixMode = f.attributes & 07777;
    } else {
        t.HostOS = kHostDos;
        t.ExternalAttr = (f.attributes & 0xFFFF) | (t.Encrypted ? kDosAttrEncrypted : 0);
    }
    *out = std::move(t);
}

DataResult AceReader::readData(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    *err = {};
    // This fails when there is no current entry, when next() has run past the end, or when the
    // data was already read.
    if (index_ == 0 || index_ > walk_.files.size() || dataRead_) return DataResult::Failed;
    dataRead_ = true;
    const size_t k = index_ - 1;
    const AceFile& f = walk_.files[k];
    if (f.isDirectory()) return DataResult::Ok;
    if (!f.complete) {
        *err = {f.parts.size() > 1 ? errBrokenVolumeChain : errUnexpectedEof, f.name};
        return DataResult::Failed;
    }
    if (f.method > 2) {
        *err = {errUnsupportedMethod, "ACE method " + std::to_string(f.method)};
        return DataResult::Failed;
    }
    if (!f.encrypted()) return decodeWithRun(k, sink, nullptr, err);
    std::string opener;
    const DataResult result = TryPasswords(
        passwords, f.name,
        [&](const std::string& password, ReadError* attemptErr) -> std::optional<DataResult> {
            // A password the cipher cannot use counts as a wrong one without any decoding.
            const DataResult r = ace::AceDecryptSource::Usable(password) ? decodeWithRun(k, sink, &password, attemptErr)
                                                                         : DataResult::CrcMismatch;
            // Only garbage tells a wrong password: a damaged stream or a wrong checksum.
            if ((r == DataResult::CrcMismatch || (r == DataResult::Failed && attemptErr->code == errDecompression)) &&
                sink.restart()) {
                // The dictionary now holds bytes decoded with the wrong key, so the run state
                // names no entry as decoded.
                run_.decodedThrough = ~size_t{0};  // the run went through with the wrong key
                return std::nullopt;
            }
            return r;
        },
        err, &opener);
    // The opener is kept even after a checksum mismatch, because skipped solid entries before
    // later ones need the same key.
    if (result != DataResult::NoPassword) {
        SecureClear(password_);
        password_ = std::move(opener);
    }
    return result;
}

DataResult AceReader::decodeWithRun(size_t k, DataSink& sink, const std::string* password, ReadError* err) {
    // In a solid archive, entries 0 to k-1 that take part are decoded into a discarding sink
    // first; the first entry never continues a dictionary.
    if (walk_.solid() && k > 0) {
        const DataResult caughtUp = CatchUpSolidRun(
            0, k, run_, [&](size_t j) { return takesPart(walk_.files[j]); },
            [&](size_t j, DataSink& discard) {
                ReadError skipped;
                // A skipped encrypted entry uses the password being tried, and otherwise the one
                // that last opened an entry.
                const std::string* key = walk_.files[j].encrypted() ? (password ? password : &password_) : nullptr;
                return decodeOne(j, discard, key, &skipped);
            },
            [&](size_t j) { return walk_.files[j].name; }, err);
        if (caughtUp != DataResult::Ok) return caughtUp;
    }
    return decodeOne(k, sink, password, err);
}

DataResult AceReader::decodeOne(size_t k, DataSink& out, const std::string* password, ReadError* err) {
    const AceFile& f = walk_.files[k];
    run_.decodedThrough = k;
    // If the decode returns early or fails, the run stays marked broken.
    run_.broken = true;  // until this entry ends well, the dictionary is no base for the next one
    PartsSource packed(file_, f.parts);
    std::unique_ptr<ace::AceDecryptSource> plain;
    if (f.encrypted()) {
        if (!password) {
            *err = {errPasswordFailed, f.name};
            return DataResult::Failed;
        }
        plain = std::make_unique<ace::AceDecryptSource>(packed, *password);
    }
    // An encrypted entry is read through the decryption layer placed over its joined parts.
    ByteSource& in = plain ? static_cast<ByteSource&>(*plain) : packed;
    CheckingSink checked(out);
    // The limit makes a stream that yields more than the entry's size stop with overflow set.
    LimitSink bounded(checked, f.size);
    std::string what;
    const bool solid = walk_.solid() && k > 0;
    DataResult result = DataResult::Ok;
    switch (decoder_.unpack(in, static_cast<ace::AceMethod>(f.method), f.size, solid, bounded, &what)) {
        case ace::AceStatus::Ok: break;
        case ace::AceStatus::Stopped:
            // A stop caused by the size limit means damaged data, not a caller's stop.
            if (!bounded.overflow()) return DataResult::Stopped;
            [[fallthrough]];
        case ace::AceStatus::Damaged:
            *err = {errDecompression, f.name};
            result = DataResult::Failed;
            break;
        case ace::AceStatus::Unsupported:
            *err = {errUnsupportedMethod, what};
            result = DataResult::Failed;
            break;
    }
    // A stream that ended with fewer bytes than the header states fails here.
    if (result == DataResult::Ok && checked.count() != f.size) {
        *err = {errFileSizeDifferent, f.name};
        result = DataResult::Failed;
    }
    if (result == DataResult::Ok && checked.crc() != static_cast<uint32_t>(~f.crc)) result = DataResult::CrcMismatch;
    // A checksum mismatch leaves the decoder in step with the stream; later entries check their own.
    run_.broken = result == DataResult::Failed || result == DataResult::Stopped;
    return result;
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenAceReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<AceReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
