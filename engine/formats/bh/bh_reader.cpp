// The BlakHole reader: walks the entries from the archive's start (past an executable stub for a
// self-extracting archive) and decodes stored, deflated and LZH entries, plain or encrypted with
// the traditional ZIP cipher. Every entry carries the CRC-32 of its bytes, which is checked.
#include "engine/formats/bh/bh_reader.h"

#include "common/dos_time.h"
#include "common/text_encoding.h"
#include "engine/formats/bh/bh_layout.h"
#include "engine/formats/entry_verdict.h"
#include "engine/formats/zip/zip_crypto.h"
#include "engine/lzh/lzh_decoder.h"
#include "engine/methods/decoders.h"
#include "engine/model/error_codes.h"

#include <openssl/crypto.h>

namespace norvane::engine {
namespace {

using namespace bh;

// Methods 2 and 8 are both listed as "Deflated"; any unlisted method gets "Unknown".
const char* methodName(uint8_t method) {
    switch (method) {
        case kMethodStored: return "Stored";
        case kMethodLzh8K: return "LZH 8K";
        case kMethodDeflate2:
        case kMethodDeflate: return "Deflated";
        case kMethodLzh32K: return "LZH 32K";
        default: return "Unknown";
    }
}

bool knownMethod(uint8_t method) {
    return method == kMethodStored || method == kMethodDeflate2 || method == kMethodDeflate ||
           method == kMethodLzh8K || method == kMethodLzh32K;
}

// A trailing '\' or '/' marks a folder; an empty name never does.
bool isFolderName(const std::string& raw) {
    return !raw.empty() && (raw.back() == '\\' || raw.back() == '/');
}

class BhReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    // This is where the walk expects the next header, just past the entry that next last returned.
    int64_t position() const override { return walk_ ? walk_->position() : 0; }

private:
    DataResult decode(ByteSource& packed, DataSink& sink, ReadError* err);
    DataResult decrypt(DataSink& sink, PasswordSource* passwords, ReadError* err);
    // Methods 1 and 3 are LHA's -lh5- and -lh6-; their decoders are kept for the next entry.
    lzh::Decoder& lzhDecoder(uint8_t method);

    FileSource file_;
    std::unique_ptr<EntryWalk> walk_;
    std::string nameEncoding_;  // the code page of the stored names
    StoredEntry stored_;
    TArcEntry current_;
    bool haveEntry_ = false;
    std::unique_ptr<lzh::Decoder> lzh8K_, lzh32K_;
};

// There is one decoder per LZH method, created on first use and kept for the following entries.
lzh::Decoder& BhReader::lzhDecoder(uint8_t method) {
    std::unique_ptr<lzh::Decoder>& d = method == kMethodLzh8K ? lzh8K_ : lzh32K_;
    if (!d) d = lzh::MakeLhaDecoder(method == kMethodLzh8K ? "-lh5-" : "-lh6-");
    return *d;
}

bool BhReader::open(const ReaderSource& src, ReadError* err) {
    if (!file_.open(src.path)) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    nameEncoding_ = src.nameEncoding;
    const PositionalRead read = [this](int64_t at, void* buf, size_t n) { return file_.readAt(at, buf, n); };
    // startOffset is clamped at 0, and the walk starts there, past any self-extracting stub.
    walk_ = std::make_unique<EntryWalk>(read, file_.size(), std::max<int64_t>(0, src.startOffset));
    return true;
}

bool BhReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    // haveEntry_ is cleared before anything else, so after a failed next, readData refuses to
    // read.
    haveEntry_ = false;
    int code = 0;
    std::string detail;
    switch (walk_->next(&stored_, &code, &detail)) {
        case EntryWalk::Step::End: return false;
        case EntryWalk::Step::Damaged: *err = {code, detail}; return false;
        case EntryWalk::Step::Entry: break;
    }
    const Header& h = stored_.header;
    TArcEntry& t = current_;
    t = TArcEntry();
    SetStoredPath(&t, stored_.name, nameEncoding_);
    t.IsDirectory = (h.attributes & kAttrFolder) || isFolderName(stored_.name);
    t.Encrypted = h.encrypted();
    // A folder found only by its trailing separator still gets the folder bit in the listed
    // attributes.
    t.ExternalAttr = h.attributes | (t.IsDirectory ? kAttrFolder : 0) | (t.Encrypted ? kDosAttrEncrypted : 0);
    t.HostOS = kHostDos;
    t.DateTime = DateTimeFromDos(h.dosDateTime);
    t.ModTime = unixFromDosDateTime(h.dosDateTime);
    const uint32_t overhead = t.Encrypted ? kEncryptionHeaderSize : 0;
    // The listed size leaves out the 12-byte cipher header: an encrypted entry with packedSize 112
    // is listed as 100, and one below 12 bytes is listed as 0.
    t.PackedSize = h.packedSize > overhead ? h.packedSize - overhead : 0;
    t.UnpackedSize = h.unpackedSize;
    t.CRC = h.crc;
    t.CrcIsDataCrc32 = true;
    t.MethodCode = h.method;
    t.MethodName = methodName(h.method);
    t.VersionMadeBy = h.versionMadeBy;
    t.VersionNeeded = h.versionNeeded;
    t.HeaderOffset = stored_.offset;
    haveEntry_ = true;
    *entry = t;
    return true;
}

DataResult BhReader::decode(ByteSource& packed, DataSink& sink, ReadError* err) {
    const Header& h = stored_.header;
    CheckingSink checked(sink);
    // The output is CRC-checked and capped at the header's unpackedSize. EntryVerdict then weighs
    // the decode status, the computed CRC and what the limit saw against the header's size and
    // CRC.
    LimitSink limited(checked, h.unpackedSize);
    DecodeStatus status = DecodeStatus::Ok;
    switch (h.method) {
        case kMethodStored: status = copyStored(packed, limited); break;
        case kMethodDeflate2:
        case kMethodDeflate: status = inflateRaw(packed, limited); break;
        case kMethodLzh8K:
        case kMethodLzh32K: status = lzhDecoder(h.method).decode(packed, h.unpackedSize, limited); break;
        default:
            *err = {errUnsupportedMethod, std::string("method ") + std::to_string(h.method) + " (" +
                                              methodName(h.method) + ")"};
            return DataResult::Failed;
    }
    return EntryVerdict(status, checked, limited, h.unpackedSize, h.crc, methodName(h.method), err);
}

DataResult BhReader::decrypt(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    const Header& h = stored_.header;
    // Fewer than 12 stored bytes cannot hold the cipher header, so the entry counts as cut short.
    if (h.packedSize < kEncryptionHeaderSize) {
        *err = {errUnexpectedEof, current_.FileName};
        return DataResult::Failed;
    }
    // The cipher's header ends with the high byte of the entry's CRC.
    const uint8_t check = static_cast<uint8_t>(h.crc >> 24);
    for (;;) {
        std::string password;
        if (!passwords || !passwords->next(current_.FileName, &password)) {
            *err = {errPasswordFailed, current_.FileName};
            return DataResult::NoPassword;
        }
        // Each attempt builds a new range and cipher source, so decryption always starts again
        // from the first stored byte.
        RangeSource range(file_, stored_.dataOffset, h.packedSize);
        ZipCryptoSource source(range);
        bool truncated = false;
        const bool opened = source.open(password, check, &truncated);
        // The password copy is wiped as soon as open returns, before any data is decoded.
        OPENSSL_cleanse(password.data(), password.size());
        // A failed open is either a cipher header cut short, which ends the loop, or a check byte
        // that does not match, which rejects this password and asks for the next one.
        if (!opened) {
            if (truncated) {
                *err = {errUnexpectedEof, current_.FileName};
                return DataResult::Failed;
            }
            passwords->rejected(current_.FileName);
            continue;
        }
        const DataResult result = decode(source, sink, err);
        // One wrong password in 256 passes the check byte and decodes to garbage: try the next one
        // when the sink can start over.
        if ((result == DataResult::CrcMismatch || result == DataResult::Failed) &&
            err->code != errUnsupportedMethod && sink.restart()) {
            passwords->rejected(current_.FileName);
            *err = {};
            continue;
        }
        passwords->accepted(current_.FileName);
        return result;
    }
}

DataResult BhReader::readData(DataSink& sink, PasswordSource* passwords, ReadError* err) {
    *err = {};
    if (!haveEntry_) return DataResult::Failed;
    haveEntry_ = false;  // at most once per entry
    if (current_.IsDirectory) return DataResult::Ok;
    // An unknown method is refused before any password is asked for.
    if (!knownMethod(stored_.header.method)) {
        *err = {errUnsupportedMethod, std::string("method ") + std::to_string(stored_.header.method)};
        return DataResult::Failed;
    }
    if (stored_.header.encrypted()) return decrypt(sink, passwords, err);
    RangeSource range(file_, stored_.dataOffset, stored_.header.packedSize);
    return decode(range, sink, err);
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenBhReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<BhReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
