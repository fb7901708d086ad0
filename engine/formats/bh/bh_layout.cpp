// The BlakHole header fields and the walk from one entry to the next.
#include "engine/formats/bh/bh_layout.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "engine/model/error_codes.h"

namespace norvane::engine::bh {

// Fields are read little-endian at fixed offsets. Bytes 4 to 6, the total header length and the
// fixed size, are not read back; the walk relies on nameLength and extraLength instead. Apart from
// the signature, nothing is validated.
bool parseHeader(const uint8_t b[kHeaderSize], Header* h) {
    if (std::memcmp(b, kSignature, sizeof kSignature) != 0) return false;
    h->versionMadeBy = b[7];
    h->versionNeeded = b[8];
    h->flags = b[9];
    h->method = b[10];
    h->dosDateTime = loadLe32(b + 11);
    h->packedSize = loadLe32(b + 15);
    h->unpackedSize = loadLe32(b + 19);
    h->crc = loadLe32(b + 23);
    h->attributes = loadLe16(b + 27);
    h->reserved = loadLe32(b + 29);
    h->nameLength = loadLe16(b + 33);
    h->extraLength = loadLe16(b + 35);
    return true;
}

void serializeHeader(const Header& h, uint8_t b[kHeaderSize]) {
    std::memcpy(b, kSignature, sizeof kSignature);
    // The total length is cast to 16 bits. addEntry bounds the name so that, with no extra field,
    // the total fits.
    storeLe16(b + 4, static_cast<uint16_t>(kHeaderSize + h.nameLength + h.extraLength));
    b[6] = static_cast<uint8_t>(kHeaderSize);
    b[7] = h.versionMadeBy;
    b[8] = h.versionNeeded;
    b[9] = h.flags;
    b[10] = h.method;
    storeLe32(b + 11, h.dosDateTime);
    storeLe32(b + 15, h.packedSize);
    storeLe32(b + 19, h.unpackedSize);
    storeLe32(b + 23, h.crc);
    storeLe16(b + 27, h.attributes);
    storeLe32(b + 29, h.reserved);
    storeLe16(b + 33, h.nameLength);
    storeLe16(b + 35, h.extraLength);
}

EntryWalk::Step EntryWalk::next(StoredEntry* out, int* code, std::string* detail) {
    auto damaged = [&](int c, std::string what) {
        stopped_ = true;
        *code = c;
        *detail = std::move(what) + " at offset " + std::to_string(pos_);
        return Step::Damaged;
    };
    // Once the walk has reached the end or found damage, every later call returns End.
    if (stopped_) return Step::End;
    if (pos_ >= fileSize_) {
        stopped_ = true;
        return Step::End;
    }
    uint8_t b[kHeaderSize];
    const int64_t got = read_(pos_, b, sizeof b);
    if (got < 0) return damaged(errReadingFile, "read error");
    // Only as many signature bytes as were read are compared. So a 20-byte tail that begins with
    // the full signature is reported as a header cut short, while a tail with any other bytes is
    // reported as no header.
    const size_t compared = std::min(static_cast<size_t>(got), sizeof kSignature);
    if (std::memcmp(b, kSignature, compared) != 0) return damaged(errBadFileHeader, "bytes that are no entry header");
    if (got < static_cast<int64_t>(sizeof b)) return damaged(errUnexpectedEof, "a header cut short");
    StoredEntry e;
    parseHeader(b, &e.header);
    e.offset = pos_;
    const int64_t nameAt = pos_ + static_cast<int64_t>(kHeaderSize);
    e.name.resize(e.header.nameLength);
    if (read_(nameAt, e.name.data(), e.name.size()) != static_cast<int64_t>(e.name.size()))
        return damaged(errUnexpectedEof, "a name cut short");
    // The data begins after the name and the extra field; the extra field's contents are never
    // read.
    e.dataOffset = nameAt + e.header.nameLength + e.header.extraLength;
    // Data that would end past the file is damage. A clean archive leaves pos_ exactly at
    // fileSize_, which the next call reports as End.
    if (e.end() > fileSize_) return damaged(errUnexpectedEof, "entry data cut short");
    pos_ = e.end();
    *out = std::move(e);
    return Step::Entry;
}

}  // namespace norvane::engine::bh
