// The ZIP and JAR reader: lists from the central directory (falling back to the local headers
// when it is damaged) and decodes stored, deflate, Deflate64, bzip2, LZMA and xz entries, plain
// or encrypted with the traditional cipher or WinZip AES.
#include "engine/formats/zip/zip_reader.h"

#include "common/dos_time.h"
#include "common/text_encoding.h"
#include "engine/model/error_codes.h"
#include "engine/formats/entry_verdict.h"
#include "engine/formats/zip/zip_crypto.h"
#include "engine/formats/zip/zip_directory.h"
#include "engine/formats/password_attempts.h"
#include "engine/methods/decoders.h"
#include "engine/methods/explode.h"
#include "engine/methods/unreduce.h"
#include "engine/methods/unshrink.h"
#include "engine/formats/libarchive/libarchive_reader.h"
#include "engine/io/volumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

namespace norvane::engine {
namespace {

const char* methodName(uint16_t method) {
    switch (method) {
        case 0: return "Stored";
        case 1: return "Shrunk";
        case 2: case 3: case 4: case 5: return "Reduced";
        case 6: return "Imploded";
        case 8: return "Deflated";
        case 9: return "Deflate64";
        case 12: return "BZip2";
        case 14: return "LZMA";
        case 93: return "Zstandard";
        case 95: return "XZ";
        case 98: return "PPMd";
        default: return "Unknown";
    }
}

bool isUnixHost(uint8_t host) { return host == 3 || host == 19; }

class ZipReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    int64_t position() const override {
        return index_ > 0 && index_ <= dir_.entries.size() ? dir_.entries[index_ - 1].localOffset : 0;
    }
    ArchiveFacts facts() const override {
        ArchiveFacts f;
        f.comment = archiveNameToUtf8(dir_.comment);
        f.commentOffset = dir_.commentOffset;
        return f;
    }

private:
    bool checkSharing(ReadError* err);
    bool dataIsItsOwn(const ZipEntryInfo& e, const uint8_t* localHeader, int64_t dataAt, ReadError* err) const;
    DataResult decode(ByteSource& src, DataSink& sink, const ZipEntryInfo& e, bool checkCrc, ReadError* err);
    DataResult decodeWithLibarchive(DataSink& sink, const ZipEntryInfo& e, ReadError* err);
    void describe(const ZipEntryInfo& e, TArcEntry* out) const;

    ReaderSource source_;
    FileSource file_;
    // libarchive decodes the methods we have no decoder for (PPMd, Zstandard); it walks the
    // entries in the order of their local headers, so an entry is found by that rank.
    std::unique_ptr<ArchiveReader> fallback_;
    size_t fallbackRank_ = 0;
    std::vector<int64_t> sortedOffsets_;  // the distinct local header offsets, ascending
    std::vector<bool> sharesData_;        // by entry: an earlier entry has the same local header
    ZipDirectory dir_;
    size_t index_ = 0;
    TArcEntry current_;
};

bool ZipReader::open(const ReaderSource& src, ReadError* err) {
    source_ = src;
    if (!file_.open(src.path)) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    if (ReadCentralDirectory(file_, src.startOffset, &dir_) && dir_.diskNumber == 0) return checkSharing(err);
    if (dir_.endFound && dir_.diskNumber > 0) {
        // The last part of a split set: read the set as one file.
        const std::vector<std::string> parts = SplitZipParts(src.path, dir_.diskNumber, src.onNextVolume);
        dir_ = ZipDirectory();
        if (parts.empty() || !file_.openParts(parts)) {
            *err = {errBrokenVolumeChain, src.path};
            return false;
        }
        if (ReadCentralDirectory(file_, 0, &dir_)) return checkSharing(err);
    }
    // The central directory is missing or damaged: say which headers are left, then read on from
    // the local headers unless told to stop.
    ScanLocalHeaders(file_, src.startOffset, &dir_);
    THeaderTypeState found;
    if (dir_.localFound) found.insert(htLocal);
    if (dir_.endFound) found.insert(htEnding);
    if (found.empty()) found.insert(htNone);
    if ((src.onCorruptHeaders && src.onCorruptHeaders(found)) || !dir_.localFound) {
        *err = {errHeaderNotFound, "central directory missing or damaged"};
        return false;
    }
    // Read on, but the archive is damaged: entries may be missing and the outcome says so.
    *err = {errHeaderNotFound, "central directory missing or damaged; entries read from the local headers"};
    return true;
}

// Entries of a sound archive own their bytes: no two central records name one local header. Those
// that do (a "bomb" that writes one entry's data a thousand times) are refused when read, and the
// archive is reported as damaged from the start.
bool ZipReader::checkSharing(ReadError* err) {
    const std::vector<ZipEntryInfo>& entries = dir_.entries;
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].localOffset < entries[b].localOffset; });
    sharesData_.assign(entries.size(), false);
    size_t shared = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const int64_t offset = entries[order[k]].localOffset;
        if (k > 0 && offset == entries[order[k - 1]].localOffset) {
            sharesData_[order[k]] = true;  // the first in central order keeps the bytes
            ++shared;
        } else {
            sortedOffsets_.push_back(offset);
        }
    }
    if (shared) *err = {errInconsistentLocalHeader, std::to_string(shared) + " entries share another entry's data"};
    return true;
}

// An entry's local header must carry its central name, and its data must end before the next
// entry's local header (or the central directory) begins.
bool ZipReader::dataIsItsOwn(const ZipEntryInfo& e, const uint8_t* h, int64_t dataAt, ReadError* err) const {
    if (!dir_.centralFound) return true;  // read from the local headers: nothing to compare with
    const size_t index = index_ - 1;
    if (sharesData_[index]) {
        *err = {errInconsistentLocalHeader, current_.FileName + ": its data is another entry's"};
        return false;
    }
    // The protected-header form keeps the local name encoded; only plain names are compared.
    const size_t nameLength = loadLe16(h + 26);
    std::string localName(nameLength, '\0');
    if (h[1] == 'K' && (!file_.readExact(e.localOffset + 30, localName.data(), nameLength) || localName != e.rawName)) {
        *err = {errInconsistentLocalHeader, current_.FileName + ": the local header names another file"};
        return false;
    }
    const auto next = std::upper_bound(sortedOffsets_.begin(), sortedOffsets_.end(), e.localOffset);
    const int64_t limit = next != sortedOffsets_.end() ? std::min(*next, dir_.directoryAt) : dir_.directoryAt;
    if (static_cast<uint64_t>(limit - std::min(limit, dataAt)) < e.packedSize) {
        *err = {errInconsistentLocalHeader, current_.FileName + ": its data runs into the next entry"};
        return false;
    }
    return true;
}

void ZipReader::describe(const ZipEntryInfo& e, TArcEntry* out) const {
    TArcEntry& t = *out;
    t.RawName.clear();
    // Names are UTF-8 with the flag or a Unicode path field; otherwise in the maker's code page.
    if (!e.unicodeName.empty() && isValidUtf8(e.unicodeName)) t.FileName = e.unicodeName;
    else if (e.utf8()) t.FileName = archiveNameToUtf8(e.rawName);
    else SetStoredName(&t, e.rawName, source_.nameEncoding);
    t.HostOS = static_cast<uint8_t>(e.versionMadeBy >> 8);
    t.VersionMadeBy = e.versionMadeBy;
    t.VersionNeeded = e.versionNeeded;
    t.InternalAttr = e.internalAttr;
    t.MethodCode = e.realMethod();
    t.MethodName = methodName(t.MethodCode);
    t.CRC = e.crc;
    t.UnpackedSize = e.unpackedSize;
    t.Encrypted = e.encrypted();
    uint64_t overhead = 0;
    if (t.Encrypted) overhead = e.method == 99 ? ZipAesSource::overhead(e.aesStrength) : 12;
    t.PackedSize = e.packedSize > overhead ? e.packedSize - overhead : 0;
    t.DateTime = DateTimeFromDos(e.dosTime);
    t.ModTime = e.unixMtime;  // 0: taken from DateTime when needed
    t.HeaderOffset = e.localOffset;

    const uint32_t mode = isUnixHost(t.HostOS) ? e.externalAttr >> 16 : 0;
    const char last = t.FileName.empty() ? '\0' : t.FileName.back();
    t.IsDirectory = last == '/' || last == '\\' || S_ISDIR(mode) || (!mode && (e.externalAttr & 0x10));
    t.IsSymlink = S_ISLNK(mode);
    t.IsHardlink = false;
    t.LinkTarget.clear();
    t.UnixMode = mode & 07777;
    uint32_t dos = e.externalAttr & 0xFF;
    if (isUnixHost(t.HostOS) && dos == 0 && mode) {
        dos = S_ISDIR(mode) ? 0x10 : 0x20;
        if (!(mode & S_IWUSR)) dos |= 0x01;
    }
    if (t.IsDirectory) dos |= 0x10;
    if (t.Encrypted) dos |= kDosAttrEncrypted;
    t.ExternalAttr = dos;
}

bool ZipReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    if (index_ >= dir_.entries.size()) return false;
    describe(dir_.entries[index_++], &current_);
    *entry = current_;
    return true;
}

DataResult ZipReader::decode(ByteSource& src, DataSink& sink, const ZipEntryInfo& e, bool checkCrc,
                             ReadError* err) {
    CheckingSink checked(sink);
    LimitSink limited(checked, e.unpackedSize);
    DecodeStatus status = DecodeStatus::Ok;
    switch (e.realMethod()) {
        case 0: status = copyStored(src, limited); break;
        case 1: status = unshrink(src, limited, e.unpackedSize); break;
        case 2: case 3: case 4: case 5: status = unreduce(src, limited, e.unpackedSize, e.realMethod() - 1); break;
        case 6: status = explode(src, limited, e.unpackedSize, e.flags & 0x0002, e.flags & 0x0004); break;
        case 8: status = inflateRaw(src, limited); break;
        case 9: status = inflateDeflate64(src, limited); break;
        case 12: status = decodeBzip2(src, limited); break;
        case 14: status = decodeZipLzma(src, limited, e.unpackedSize); break;
        case 95: status = decodeXz(src, limited); break;
        case 93:
        case 98:
            if (!e.encrypted()) return decodeWithLibarchive(sink, e, err);
            [[fallthrough]];
        default:
            *err = {errUnsupportedMethod, std::string("method ") + std::to_string(e.realMethod()) + " (" +
                                              methodName(e.realMethod()) + ")"};
            return DataResult::Failed;
    }
    const std::optional<uint32_t> crc = checkCrc ? std::optional<uint32_t>(e.crc) : std::nullopt;
    return EntryVerdict(status, checked, limited, e.unpackedSize, crc, methodName(e.realMethod()), err);
}

void enableZip(struct archive* a, TArcType) { archive_read_support_format_zip_seekable(a); }

DataResult ZipReader::decodeWithLibarchive(DataSink& sink, const ZipEntryInfo& e, ReadError* err) {
    if (sortedOffsets_.empty()) {  // read from the local headers: the table is made here
        for (const ZipEntryInfo& x : dir_.entries) sortedOffsets_.push_back(x.localOffset);
        std::sort(sortedOffsets_.begin(), sortedOffsets_.end());
        sortedOffsets_.erase(std::unique(sortedOffsets_.begin(), sortedOffsets_.end()), sortedOffsets_.end());
    }
    const size_t rank = static_cast<size_t>(
        std::lower_bound(sortedOffsets_.begin(), sortedOffsets_.end(), e.localOffset) - sortedOffsets_.begin());
    if (!fallback_ || rank < fallbackRank_) {
        fallback_ = OpenLibarchiveReader(source_, {enableZip, nullptr}, err);
        fallbackRank_ = 0;
        if (!fallback_) return DataResult::Failed;
    }
    TArcEntry entry;
    while (fallbackRank_ <= rank) {
        if (!fallback_->next(&entry, err)) {
            fallback_.reset();
            if (!err->code) *err = {errHeaderNotFound, current_.FileName};
            return DataResult::Failed;
        }
        ++fallbackRank_;
    }
    CheckingSink checked(sink);
    const DataResult r = fallback_->readData(checked, nullptr, err);
    if (r == DataResult::Ok && checked.crc() != e.crc) return DataResult::CrcMismatch;
    return r;
}

DataResult ZipReader::readData(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    *err = {};
    if (index_ == 0) return DataResult::Failed;
    const ZipEntryInfo& e = dir_.entries[index_ - 1];
    if (current_.IsDirectory) return DataResult::Ok;
    uint8_t h[30];
    if (!file_.readExact(e.localOffset, h, sizeof h) || h[0] != 'P' || (h[1] != 'K' && h[1] != 'L') ||
        h[2] != 3 || h[3] != 4) {
        *err = {errInconsistentLocalHeader, current_.FileName};
        return DataResult::Failed;
    }
    const int64_t dataAt = e.localOffset + 30 + loadLe16(h + 26) + loadLe16(h + 28);
    if (dataAt + static_cast<int64_t>(e.packedSize) > file_.size()) {
        *err = {errUnexpectedEof, current_.FileName};
        return DataResult::Failed;
    }
    if (!dataIsItsOwn(e, h, dataAt, err)) return DataResult::Failed;
    if (!e.encrypted()) {
        RangeSource range(file_, dataAt, e.packedSize);
        return decode(range, sink, e, true, err);
    }
    if (e.strongEncryption()) {
        *err = {errUnsupportedMethod, "strong encryption"};
        return DataResult::Failed;
    }
    const bool aes = e.method == 99;
    // The traditional cipher's check byte: the CRC's high byte, or the time's with a descriptor.
    const uint8_t check = (e.flags & 0x0008) ? static_cast<uint8_t>(e.dosTime >> 8)
                                             : static_cast<uint8_t>(e.crc >> 24);
    const PasswordAttempt attempt = [&](const std::string& password, ReadError* attemptErr) -> std::optional<DataResult> {
        bool truncated = false;
        if (aes) {
            ZipAesSource source(file_, dataAt, e.packedSize, e.aesStrength);
            if (!source.open(password, &truncated)) {
                if (!truncated) return std::nullopt;
                *attemptErr = {errUnexpectedEof, current_.FileName};
                return DataResult::Failed;
            }
            // AE-2 leaves the CRC out; the authentication code covers the data instead. The key
            // was verified, so data that fails is damage, not a wrong password.
            DataResult result = decode(source, sink, e, e.aesVersion != 2, attemptErr);
            if (result == DataResult::Ok && !source.authentic()) result = DataResult::CrcMismatch;
            return result;
        }
        RangeSource range(file_, dataAt, e.packedSize);
        ZipCryptoSource source(range);
        if (!source.open(password, check, &truncated)) {
            if (!truncated) return std::nullopt;
            *attemptErr = {errUnexpectedEof, current_.FileName};
            return DataResult::Failed;
        }
        // One wrong password in 256 passes the check byte; its output is garbage.
        const DataResult result = decode(source, sink, e, true, attemptErr);
        if (WrongKeyGarbage(result, *attemptErr, sink)) return std::nullopt;
        return result;
    };
    return TryPasswords(passwords, current_.FileName, attempt, err);
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenZipReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<ZipReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
