// The LHA reader: walks the headers one after the other (each entry's data follows its header)
// and decodes an entry through the decoder of its method tag, checking the CRC-16. A
// self-extracting archive whose detected start is only a method tag inside the program is
// searched onward for the first real header.
#include "engine/formats/lha/lha_reader.h"

#include "engine/formats/lha/lha_header.h"
#include "engine/formats/lzh_entry.h"
#include "engine/lzh/lzh_decoder.h"
#include "engine/model/error_codes.h"

#include <map>

namespace norvane::engine {
namespace {

using lha::HeaderStatus;
using lha::LhaHeader;
using lha::LhaDisplayName;
using lha::LhaStoredName;

// How far past the detected start a self-extracting archive's first header may lie.
constexpr int64_t kStubSearch = 1 << 20;

uint8_t hostFromLhaId(uint8_t id) {
    switch (id) {
        case 'U': return kHostUnix;
        case 'M': case '2': case 'w': case 'W': return kHostDos;
        default: return kHostUnknown;
    }
}

class LhaReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    int64_t position() const override { return offset_; }

private:
    void describe(const LhaHeader& h, TArcEntry* out) const;
    lzh::Decoder* decoderFor(const std::string& method) {
        std::unique_ptr<lzh::Decoder>& d = decoders_[method];
        if (!d) d = lzh::MakeLhaDecoder(method);
        return d.get();
    }

    FileSource file_;
    std::string nameEncoding_;
    int64_t offset_ = 0;
    bool ended_ = false;
    LhaHeader current_;
    bool haveCurrent_ = false, dataRead_ = false;
    std::map<std::string, std::unique_ptr<lzh::Decoder>> decoders_;
};

bool LhaReader::open(const ReaderSource& src, ReadError* err) {
    if (!file_.open(src.path)) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    nameEncoding_ = src.nameEncoding;
    offset_ = std::max<int64_t>(0, src.startOffset);
    // Only what is no header at all may be a self-extractor's program in front; a header that fails
    // its checksum or is cut short is reported by next(), never skipped with its entries.
    LhaHeader first;
    const HeaderStatus status = ReadLhaHeader(file_, offset_, &first);
    if (status != HeaderStatus::Entry && status != HeaderStatus::BadChecksum && status != HeaderStatus::Truncated) {
        const int64_t found = lha::FindLhaHeader(file_, offset_, kStubSearch);
        if (found < 0) return true;
        // Inside a self-extracting program the detected start may be a method tag in its code; in
        // a plain archive a first header that does not read is damage, said as the archive opens.
        if (src.type != atLhaExe && src.type != atLzhExe)
            *err = {errBadFileHeader, "LHA header at offset " + std::to_string(offset_) + " skipped; read on from offset " +
                        std::to_string(found)};
        offset_ = found;
    }
    return true;
}

void LhaReader::describe(const LhaHeader& h, TArcEntry* out) const {
    TArcEntry t;
    SetStoredPath(&t, LhaStoredName(h), nameEncoding_);
    t.IsDirectory = h.isDirectory;
    t.IsSymlink = h.isSymlink;
    if (t.IsDirectory && !t.FileName.empty() && t.FileName.back() != '/') t.FileName += '/';
    t.LinkTarget = DecodeStoredPath(h.linkTarget, nameEncoding_);
    t.UnpackedSize = t.IsDirectory || t.IsSymlink ? 0 : h.originalSize;
    t.PackedSize = h.packedSize;
    t.CRC = h.crc;
    t.MethodName = h.method;
    t.MethodCode = static_cast<uint8_t>(h.method[3]);
    t.HostOS = hostFromLhaId(h.osId);
    uint32_t attr = h.hasDosAttributes ? (h.dosAttributes & 0x3F) : 0;
    if (h.hasUnixMode) {
        t.UnixMode = h.unixMode & 07777;
        if (!(h.unixMode & 0200)) attr |= 0x01;
    }
    if (t.IsDirectory) attr |= 0x10;
    if (t.IsSymlink) attr &= ~0x10u;  // LHA for Unix marks links as folders
    if (!(attr & 0x10)) attr |= 0x20;
    t.ExternalAttr = attr;
    if (h.hasUnixTime) {
        t.ModTime = static_cast<time_t>(h.unixTime);
        t.DateTime = DateTimeFromUnix(t.ModTime);
    } else {
        t.DateTime = DateTimeFromDos(h.dosTime);
        t.ModTime = UnixFromDateTime(t.DateTime);
    }
    t.HeaderOffset = h.offset;
    *out = std::move(t);
}

bool LhaReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    haveCurrent_ = false;
    if (ended_) return false;
    switch (ReadLhaHeader(file_, offset_, &current_)) {
        case HeaderStatus::Entry: break;
        case HeaderStatus::End:
            ended_ = true;
            return false;
        case HeaderStatus::Damaged:
            ended_ = true;
            *err = {errBadFileHeader, "LHA header at offset " + std::to_string(offset_)};
            return false;
        case HeaderStatus::BadChecksum:
            ended_ = true;
            *err = {errHeaderCrc, "LHA header at offset " + std::to_string(offset_)};
            return false;
        case HeaderStatus::Truncated:
            ended_ = true;
            *err = {errUnexpectedEof, "LHA header at offset " + std::to_string(offset_)};
            return false;
    }
    // The next header follows the data; the data may run past the end of a truncated file.
    const uint64_t room = static_cast<uint64_t>(file_.size() - current_.dataOffset);
    offset_ = current_.packedSize > room ? file_.size() : current_.dataOffset + static_cast<int64_t>(current_.packedSize);
    describe(current_, entry);
    haveCurrent_ = true;
    dataRead_ = false;
    return true;
}

DataResult LhaReader::readData(DataSink& sink, PasswordSource*, ReadError* err) {
    *err = {};
    if (!haveCurrent_ || dataRead_) return DataResult::Failed;
    dataRead_ = true;
    const LhaHeader& h = current_;
    if (h.isDirectory || h.isSymlink) return DataResult::Ok;
    lzh::Decoder* decoder = decoderFor(h.method);
    if (!decoder) {
        *err = {errUnsupportedMethod, h.method};
        return DataResult::Failed;
    }
    RangeSource in(file_, h.dataOffset, h.packedSize);
    return DecodeCrc16Entry(*decoder, in, h.originalSize, h.hasCrc ? &h.crc : nullptr, LhaDisplayName(h, nameEncoding_), sink, err);
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenLhaReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<LhaReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
