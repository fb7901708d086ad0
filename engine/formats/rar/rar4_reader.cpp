// The RAR 1.5-4.x reader: lists what the block walk found and decodes entries through the decoder
// of each entry's unpack version. In a solid archive an entry continues the decoder state of the
// ones before it, so entries the caller skips are decoded into nothing before the one it wants;
// a damaged entry leaves every later entry of its solid run damaged too.
#include "engine/formats/rar/rar4_reader.h"

#include "common/dos_time.h"
#include "engine/model/error_codes.h"
#include "engine/formats/password_attempts.h"
#include "engine/formats/solid_run.h"
#include "engine/formats/rar/rar4_blocks.h"
#include "engine/formats/rar/rar4_data.h"
#include "engine/formats/rar/unpacker.h"
#include "engine/io/byte_stream.h"
#include "engine/crypto/secure_clear.h"
#include "engine/formats/volume_set.h"

#include <map>

namespace norvane::engine {
namespace {

using rar::FileRecord;

class Rar4Reader : public ArchiveReader {
public:
    ~Rar4Reader() override { SecureClear(password_); }
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    int64_t position() const override {
        return index_ > 0 && index_ <= walk_.files.size() ? walk_.files[index_ - 1].headerOffset : 0;
    }

private:
    void describe(const FileRecord& f, TArcEntry* out) const;
    bool takesPartInUnpacking(const FileRecord& f) const {
        return !f.isDirectory() && f.method != rar::kMethodStored;
    }
    bool solidWithPrevious(const FileRecord& f) const {
        return f.solid() || ((walk_.mainFlags & rar::kMainSolid) && f.unpackVersion < 20);
    }
    // The decoder of an unpack version, made on first use; null when no decoder reads it.
    rar::Unpacker* unpackerFor(uint8_t version) {
        std::unique_ptr<rar::Unpacker>& u = unpackers_[version];
        if (!u) u = rar::MakeUnpacker(version);
        return u.get();
    }
    DataResult readEncrypted(size_t k, DataSink& sink, PasswordSource* passwords, ReadError* err);
    DataResult decodeWithRun(size_t k, DataSink& sink, const std::string* password, ReadError* err);
    DataResult decodeOne(size_t k, DataSink& sink, const std::string* password, ReadError* err);

    FileSource file_;
    rar::ArchiveWalk walk_;
    size_t index_ = 0;
    bool dataRead_ = false;
    bool errorReported_ = false;
    // Decoders by unpack version; in a solid run their state carries from entry to entry.
    std::map<uint8_t, std::unique_ptr<rar::Unpacker>> unpackers_;
    // The last entry whose data went through the decoders, and whether the run is intact since.
    SolidRunState run_;
    // The password that opened the last encrypted entry: the skipped entries of a solid run
    // need it too. Wiped when the reader goes.
    std::string password_;
    std::string nameEncoding_;
};

bool Rar4Reader::open(const ReaderSource& src, ReadError* err) {
    nameEncoding_ = src.nameEncoding;
    std::vector<std::string> parts = RarVolumes(src.path);
    ReadError setErr;
    const bool whole = WalkVolumeSet(
        &file_, &parts, [&](int n) { return RarVolumeName(src.path, n); }, src.onNextVolume,
        [&] {
            walk_ = rar::WalkArchive(file_, std::max<int64_t>(0, src.startOffset));
            return walk_.goesOn;
        },
        &setErr);
    if (!whole && setErr.code == errOpeningFile) {
        *err = setErr;
        return false;
    }
    // A file cut short by the missing volume reports it when it is read; entries that lie wholly
    // in the missing volumes are not listed, so then the listing does.
    if (!whole && !walk_.error.code && (walk_.files.empty() || walk_.files.back().complete)) walk_.error = setErr;
    if (walk_.files.empty() && walk_.error.code) {
        *err = walk_.error;
        return false;
    }
    return true;
}

void Rar4Reader::describe(const FileRecord& f, TArcEntry* out) const {
    TArcEntry t;
    if (f.storedName.empty()) {
        t.FileName = f.name;
    } else {
        t.FileName = rar::DecodeFileName(reinterpret_cast<const uint8_t*>(f.storedName.data()), f.storedName.size(),
                                         false, nameEncoding_);
        t.RawName = f.storedName;
    }
    t.IsDirectory = f.isDirectory();
    t.IsSymlink = f.isSymlink() && !t.IsDirectory;
    if (t.IsDirectory && !t.FileName.empty() && t.FileName.back() != '/') t.FileName += '/';
    t.UnpackedSize = t.IsDirectory ? 0 : f.unpackedSize;
    t.PackedSize = f.packedSize;
    t.CRC = f.crc;
    t.CrcIsDataCrc32 = !t.IsDirectory;
    t.MethodCode = f.method;
    t.MethodName = f.method == rar::kMethodStored ? "Stored" : "m" + std::to_string(f.method - 0x30);
    t.VersionNeeded = f.unpackVersion;
    t.Encrypted = f.encrypted();
    t.ModTime = UnixFromDateTime(DateTimeFromDos(f.dosTime)) + (f.extraSecond ? 1 : 0);
    t.DateTime = DateTimeFromUnix(t.ModTime);
    t.HeaderOffset = f.headerOffset;
    if (f.host == 3) {
        t.HostOS = kHostUnix;
        t.ExternalAttr = f.attributes;  // Unix mode bits, shown as "drwxr-xr-x"
        t.UnixMode = f.attributes & 07777;
    } else {
        t.HostOS = kHostDos;
        t.ExternalAttr = (f.attributes & 0xFFFF) | (t.IsDirectory ? 0x10 : 0) | (t.Encrypted ? kDosAttrEncrypted : 0);
    }
    *out = std::move(t);
}

bool Rar4Reader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    if (index_ < walk_.files.size()) {
        describe(walk_.files[index_++], entry);
        dataRead_ = false;
        return true;
    }
    index_ = walk_.files.size() + 1;
    if (walk_.error.code && !errorReported_) {
        errorReported_ = true;
        *err = walk_.error;
    }
    return false;
}

DataResult Rar4Reader::readData(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    *err = {};
    if (index_ == 0 || index_ > walk_.files.size() || dataRead_) return DataResult::Failed;
    dataRead_ = true;
    const size_t k = index_ - 1;
    const FileRecord& f = walk_.files[k];
    if (f.isDirectory()) return DataResult::Ok;
    if (!f.complete) {
        *err = {f.parts.size() > 1 || (f.flags & rar::kFileSplitAfter) ? errBrokenVolumeChain : errUnexpectedEof,
                f.name};
        return DataResult::Failed;
    }
    if (f.method != rar::kMethodStored && !unpackerFor(f.unpackVersion)) {
        *err = {errUnsupportedVersion, "RAR unpack version " + std::to_string(f.unpackVersion)};
        return DataResult::Failed;
    }
    if (f.encrypted()) return readEncrypted(k, sink, passwords, err);
    return decodeWithRun(k, sink, nullptr, err);
}

DataResult Rar4Reader::readEncrypted(size_t k, DataSink& sink, PasswordSource* passwords, ReadError* err) {
    const FileRecord& f = walk_.files[k];
    if (f.unpackVersion < 29) {
        *err = {errUnsupportedMethod, "the encryption of RAR versions before 2.9"};
        return DataResult::Failed;
    }
    const PasswordAttempt attempt = [&](const std::string& password, ReadError* attemptErr) -> std::optional<DataResult> {
        // Nothing tells a wrong password but the garbage it makes: a damaged stream or a CRC that
        // does not match.
        const DataResult result = decodeWithRun(k, sink, &password, attemptErr);
        if (!WrongKeyGarbage(result, *attemptErr, sink)) return result;
        run_.decodedThrough = ~size_t{0};  // the run was decoded with the wrong key: start it afresh
        return std::nullopt;
    };
    return TryPasswords(passwords, f.name, attempt, err, &password_);
}

// Decodes entry k, first bringing the decoders up to it through the entries of its solid run
// that were skipped.
DataResult Rar4Reader::decodeWithRun(size_t k, DataSink& sink, const std::string* password, ReadError* err) {
    const FileRecord& f = walk_.files[k];
    if (takesPartInUnpacking(f) && solidWithPrevious(f)) {
        // The run starts at the last entry before k that does not continue the one before it.
        size_t start = k;
        while (start > 0 && (!takesPartInUnpacking(walk_.files[start]) || solidWithPrevious(walk_.files[start])))
            --start;
        const DataResult caughtUp = CatchUpSolidRun(
            start, k, run_, [&](size_t j) { return takesPartInUnpacking(walk_.files[j]); },
            [&](size_t j, DataSink& discard) {
                ReadError skipped;
                const std::string* key = walk_.files[j].encrypted() ? (password ? password : &password_) : nullptr;
                return decodeOne(j, discard, key, &skipped);
            },
            [&](size_t j) { return walk_.files[j].name; }, err);
        if (caughtUp != DataResult::Ok) return caughtUp;
    }
    return decodeOne(k, sink, password, err);
}

DataResult Rar4Reader::decodeOne(size_t k, DataSink& out, const std::string* password, ReadError* err) {
    const FileRecord& f = walk_.files[k];
    const bool unpacking = takesPartInUnpacking(f);
    if (unpacking) {
        // Until this entry ends well, the decoder state is no base for the next one.
        run_.decodedThrough = k;
        run_.broken = true;
    }
    std::unique_ptr<Rar3Decryptor> cipher;
    if (f.encrypted()) {
        cipher = std::make_unique<Rar3Decryptor>();
        if (!password || !cipher->start(*password, f.hasSalt ? f.salt.data() : nullptr)) {
            *err = {errPasswordFailed, f.name};
            return DataResult::Failed;
        }
    }
    rar::EntryInput input(file_, f.parts, std::move(cipher));
    CheckingSink checked(out);
    LimitSink bounded(checked, f.unpackedSize);
    DataResult result = DataResult::Ok;
    if (!unpacking) {
        uint8_t buf[64 * 1024];
        while (checked.count() < f.unpackedSize) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, f.unpackedSize - checked.count()));
            const int64_t got = input.read(buf, want);
            if (got <= 0) {
                *err = {errUnexpectedEof, f.name};
                return DataResult::Failed;
            }
            if (!bounded.write(buf, static_cast<size_t>(got))) return DataResult::Stopped;
        }
    } else {
        rar::Unpacker* unpacker = unpackerFor(f.unpackVersion);
        if (!unpacker) {
            *err = {errUnsupportedVersion, "RAR unpack version " + std::to_string(f.unpackVersion)};
            return DataResult::Failed;
        }
        const bool solid = solidWithPrevious(f) && k > 0;
        switch (unpacker->unpack(input, f.unpackedSize, solid, bounded)) {
            case rar::UnpackStatus::Ok: break;
            case rar::UnpackStatus::Stopped:
                if (!bounded.overflow()) return DataResult::Stopped;
                [[fallthrough]];
            case rar::UnpackStatus::Damaged:
                *err = {input.truncated() ? errUnexpectedEof : errDecompression, f.name};
                result = DataResult::Failed;
                break;
        }
    }
    if (result == DataResult::Ok && checked.count() != f.unpackedSize) {
        *err = {errFileSizeDifferent, f.name};
        result = DataResult::Failed;
    }
    if (result == DataResult::Ok && checked.crc() != f.crc) result = DataResult::CrcMismatch;
    // A CRC mismatch leaves the decoder in step with the stream; the later entries check their own.
    if (unpacking) run_.broken = result == DataResult::Failed || result == DataResult::Stopped;
    return result;
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenRar4Reader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<Rar4Reader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
