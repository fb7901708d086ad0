// The ZOO reader. The archive header names the first directory entry; each entry names the next
// one and its data, so the entries form a chain that ends at an entry pointing nowhere. Deleted
// entries stay in the chain and are passed over. Methods: 0 stored, 1 LZW, 2 the static-Huffman
// LZ77 of -lh5-. Data is checked with CRC-16.
#include "engine/formats/zoo/zoo_reader.h"

#include "common/byte_order.h"
#include "common/text_encoding.h"
#include "engine/formats/lzh_entry.h"
#include "engine/formats/zoo/zoo_lzw.h"
#include "engine/lzh/static_huffman.h"
#include "engine/model/error_codes.h"

#include <cstring>
#include <set>

namespace norvane::engine {
namespace {

constexpr uint32_t kTag = 0xFDC4A7DC;
constexpr size_t kArchiveHeader = 34;   // text, tag, first entry, its complement, versions
constexpr size_t kEntryFixed = 51;      // up to and including the short name
constexpr size_t kEntryType2 = 56;      // with the variable part's length, time zone and CRC

struct ZooEntry {
    int64_t offset = 0;
    uint8_t method = 0;
    int64_t dataOffset = 0;
    uint32_t dosTime = 0;
    uint16_t crc = 0;
    uint32_t originalSize = 0, packedSize = 0;
    uint16_t systemId = 0;
    uint32_t attributes = 0;  // 24 bits; bit 22 set: the low 16 are Unix mode bits
    bool hasAttributes = false;
    std::string path, comment;
};

std::string cString(const uint8_t* p, size_t n) {
    const void* nul = std::memchr(p, 0, n);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : n);
}

class ZooReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err);
    bool next(TArcEntry* entry, ReadError* err) override;
    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override;
    int64_t position() const override { return position_; }
    ArchiveFacts facts() const override { return facts_; }

private:
    // Reads the entry at offset; 0 = entry, 1 = end of the chain, -1 = damaged.
    int readEntry(int64_t offset, ZooEntry* e, int64_t* nextOffset, bool* deleted);
    lzh::Decoder* decoderFor(uint8_t method);

    FileSource file_;
    std::string nameEncoding_;
    int64_t next_ = 0, position_ = 0;
    std::set<int64_t> visited_;
    ArchiveFacts facts_;
    ZooEntry current_;
    bool haveCurrent_ = false, dataRead_ = false, ended_ = false;
    std::unique_ptr<lzh::Decoder> stored_, lzw_, lzh_;
};

bool ZooReader::open(const ReaderSource& src, ReadError* err) {
    nameEncoding_ = src.nameEncoding;
    if (!file_.open(src.path)) {
        *err = {errOpeningFile, src.path};
        return false;
    }
    const int64_t base = std::max<int64_t>(0, src.startOffset);
    uint8_t h[42] = {};
    const int64_t got = file_.readAt(base, h, sizeof h);
    if (got < static_cast<int64_t>(kArchiveHeader) || loadLe32(h + 20) != kTag) {
        *err = {errHeaderNotFound, "ZOO archive header"};
        return false;
    }
    next_ = base + loadLe32(h + 24);
    // Version 2 headers name the archive comment.
    if (got >= 42 && h[32] >= 2) {
        const uint32_t at = loadLe32(h + 35);
        const uint16_t len = loadLe16(h + 39);
        std::string comment(len, '\0');
        if (at && len && file_.readExact(base + at, comment.data(), len)) {
            facts_.comment = archiveNameToUtf8(comment);
            facts_.commentOffset = base + at;
        }
    }
    return true;
}

int ZooReader::readEntry(int64_t offset, ZooEntry* e, int64_t* nextOffset, bool* deleted) {
    uint8_t h[kEntryType2];
    const int64_t got = file_.readAt(offset, h, sizeof h);
    if (got < static_cast<int64_t>(kEntryFixed) || loadLe32(h) != kTag) return -1;
    const uint8_t type = h[4];
    *nextOffset = loadLe32(h + 6);
    if (*nextOffset == 0) return 1;
    *e = ZooEntry{};
    e->offset = offset;
    e->method = h[5];
    e->dataOffset = loadLe32(h + 10);
    e->dosTime = (uint32_t{loadLe16(h + 14)} << 16) | loadLe16(h + 16);
    e->crc = loadLe16(h + 18);
    e->originalSize = loadLe32(h + 20);
    e->packedSize = loadLe32(h + 24);
    *deleted = h[30] & 1;
    const uint32_t commentAt = loadLe32(h + 32);
    const uint16_t commentLength = loadLe16(h + 36);
    std::string name = cString(h + 38, 13);
    std::string folder;
    if (type == 2 && got >= static_cast<int64_t>(kEntryType2)) {
        const uint16_t varLength = loadLe16(h + 51);
        std::vector<uint8_t> v(varLength);
        if (varLength && file_.readExact(offset + kEntryType2, v.data(), varLength) && varLength >= 2) {
            const size_t nameLength = v[0], folderLength = v[1];
            size_t at = 2;
            if (at + nameLength <= v.size()) {
                if (nameLength) name = cString(&v[at], nameLength);
                at += nameLength;
            }
            if (at + folderLength <= v.size()) {
                folder = cString(&v[at], folderLength);
                at += folderLength;
            }
            if (at + 5 <= v.size()) {
                e->systemId = loadLe16(&v[at]);
                e->attributes = v[at + 2] | (uint32_t{v[at + 3]} << 8) | (uint32_t{v[at + 4]} << 16);
                e->hasAttributes = true;
            }
        }
    }
    e->path = folder.empty() ? name : folder + "/" + name;
    if (commentAt && commentLength) {
        e->comment.resize(commentLength);
        if (!file_.readExact(commentAt, e->comment.data(), commentLength)) e->comment.clear();
    }
    return 0;
}

bool ZooReader::next(TArcEntry* entry, ReadError* err) {
    *err = {};
    haveCurrent_ = false;
    while (!ended_) {
        // Each entry lies further on than the one before would be the rule, but a chain that
        // comes back to an entry already seen is damage.
        if (next_ <= 0 || next_ >= file_.size() || !visited_.insert(next_).second) {
            ended_ = true;
            *err = {errBadFileHeader, "ZOO directory chain"};
            return false;
        }
        position_ = next_;
        int64_t following = 0;
        bool deleted = false;
        const int r = readEntry(next_, &current_, &following, &deleted);
        if (r != 0) {
            ended_ = true;
            if (r < 0) *err = {errBadFileHeader, "ZOO entry at offset " + std::to_string(next_)};
            return false;
        }
        next_ = following;
        if (deleted) continue;
        TArcEntry t;
        SetStoredPath(&t, current_.path, nameEncoding_);
        t.UnpackedSize = current_.originalSize;
        t.PackedSize = current_.packedSize;
        t.CRC = current_.crc;
        t.MethodCode = current_.method;
        t.MethodName = current_.method == 0 ? "Stored" : current_.method == 1 ? "LZW" : current_.method == 2 ? "LZH" : "Method " + std::to_string(current_.method);
        t.DateTime = DateTimeFromDos(current_.dosTime);
        t.ModTime = UnixFromDateTime(t.DateTime);
        t.HeaderOffset = current_.offset;
        t.HostOS = current_.systemId == 0 && current_.hasAttributes ? kHostUnix : kHostDos;
        uint32_t attr = 0x20;
        if (current_.hasAttributes && (current_.attributes & (1u << 22))) {
            t.UnixMode = current_.attributes & 07777;
            if (!(current_.attributes & 0200)) attr |= 0x01;
        }
        t.ExternalAttr = attr;
        *entry = std::move(t);
        haveCurrent_ = true;
        dataRead_ = false;
        return true;
    }
    return false;
}

lzh::Decoder* ZooReader::decoderFor(uint8_t method) {
    switch (method) {
        case 0:
            if (!stored_) stored_ = std::make_unique<lzh::StoredDecoder>();
            return stored_.get();
        case 1:
            if (!lzw_) lzw_ = std::make_unique<zoo::LzwDecoder>();
            return lzw_.get();
        case 2:
            if (!lzh_) lzh_ = std::make_unique<lzh::StaticHuffmanDecoder>(lzh::kLh5Params);
            return lzh_.get();
        default: return nullptr;
    }
}

DataResult ZooReader::readData(DataSink& sink, PasswordSource*, ReadError* err) {
    *err = {};
    if (!haveCurrent_ || dataRead_) return DataResult::Failed;
    dataRead_ = true;
    const std::string name = DecodeStoredPath(current_.path, nameEncoding_);
    lzh::Decoder* decoder = decoderFor(current_.method);
    if (!decoder) {
        *err = {errUnsupportedMethod, "ZOO method " + std::to_string(current_.method)};
        return DataResult::Failed;
    }
    RangeSource in(file_, current_.dataOffset, current_.packedSize);
    return DecodeCrc16Entry(*decoder, in, current_.originalSize, &current_.crc, name, sink, err);
}

}  // namespace

std::unique_ptr<ArchiveReader> OpenZooReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<ZooReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace norvane::engine
