// Every header is checked against its CRC before any field of it is used; sizes are checked
// against the file, so a damaged header ends the walk with an error rather than a wild read.
#include "engine/formats/ace/ace_archive.h"

#include "common/byte_order.h"
#include "common/crc.h"
#include "engine/formats/ace/ace_comment.h"
#include "engine/model/error_codes.h"

#include <cstring>

namespace norvane::engine::ace {
namespace {

constexpr uint8_t kMain = 0, kFile32 = 1, kFile64 = 3;
constexpr uint16_t kAddSize = 1, kComment = 2, kSize64 = 4, kAdvert = 1u << 12;
constexpr uint16_t kContinuedBefore = 1u << 12, kContinuedAfter = 1u << 13;
constexpr size_t kMaxHeadersWithoutFile = 4096;

// The stored check of a header is compared with the complement of crc32 over the header bytes, cut
// to its low 16 bits.
uint16_t headerCrc(const std::vector<uint8_t>& h) { return static_cast<uint16_t>(~crc32(h.data(), h.size())); }

// Reads an optional comment at *at: a 16-bit size and the compressed text.
bool readComment(const std::vector<uint8_t>& h, size_t* at, std::string* comment) {
    // The two size bytes must lie inside the header before they are read; otherwise the comment is
    // reported as damaged.
    if (*at + 2 > h.size()) return false;
    const size_t size = loadLe16(h.data() + *at);
    *at += 2;
    if (*at + size > h.size()) return false;
    *comment = DecodeAceComment(h.data() + *at, size);
    *at += size;
    return true;
}

}  // namespace

// Each round reads a 4-byte prefix (a 16-bit check, then a 16-bit size) and then `size` header
// bytes that begin with a type byte and 16-bit flags. The walk ends at the end of the file or at
// the first error, and w.files keeps the entries read before it.
AceWalk WalkAceArchive(const FileSource& file, int64_t pos) {
    AceWalk w;
    bool haveMain = false;
    size_t quiet = 0;
    while (pos < file.size()) {
        uint8_t head[4];
        if (!file.readExact(pos, head, 4)) {
            w.error = {errUnexpectedEof, "ACE header"};
            return w;
        }
        const uint16_t crc = loadLe16(head), size = loadLe16(head + 2);
        std::vector<uint8_t> h(size);
        // Three bytes are the least a header can have, because its type and flags are read from
        // them; the size is 16-bit, so the buffer never exceeds 65535 bytes.
        if (size < 3 || !file.readExact(pos + 4, h.data(), size)) {
            w.error = {size < 3 ? errBadFileHeader : errUnexpectedEof, "ACE header"};
            return w;
        }
        if (headerCrc(h) != crc) {
            w.error = {errHeaderCrc, "ACE header"};
            return w;
        }
        const int64_t headerOffset = pos;
        // `pos` moves past the header before the type is handled, so a file header's data starts
        // right here.
        pos += 4 + static_cast<int64_t>(size);
        const uint8_t type = h[0];
        const uint16_t flags = loadLe16(h.data() + 1);
        if (type == kMain) {
            // A main header needs at least 26 bytes, with the "**ACE**" mark right after its type
            // and flags.
            if (size < 26 || std::memcmp(h.data() + 3, "**ACE**", 7) != 0) {
                w.error = {errBadFileHeader, "ACE main header"};
                return w;
            }
            // Every volume of a set starts with one; the first describes the archive.
            if (haveMain) continue;
            haveMain = true;
            w.mainFlags = flags;
            w.versionNeeded = h[10];
            w.host = h[12];
            size_t at = 26;
            if (flags & kAdvert) {
                // The advert is one length byte and that many bytes; both the length byte and its
                // bytes must fit before the comment behind them is read.
                if (at + 1 > h.size() || at + 1 + h[at] > h.size()) {
                    w.error = {errBadFileHeader, "ACE main header"};
                    return w;
                }
                at += 1 + h[at];
            }
            if ((flags & kComment) && !readComment(h, &at, &w.comment)) {
                w.error = {errBadFileHeader, "ACE main header"};
                return w;
            }
            continue;
        }
        if (!haveMain) {
            w.error = {errHeaderNotFound, "ACE main header"};
            return w;
        }
        if (type == kFile32 || type == kFile64) {
            const bool wide = flags & kSize64;
            // The fixed part is 3 bytes of type and flags, the two sizes (4 or 8 bytes each), then
            // 20 bytes up to and including the name length. A 32-bit header needs 3 + 8 + 20 = 31
            // bytes.
            const size_t fixed = 3 + (wide ? 16 : 8) + 20;
            // A file header must carry the add-size flag, and its 64-bit flag must agree with its
            // type.
            if (!(flags & kAddSize) || wide != (type == kFile64) || h.size() < fixed) {
                w.error = {errBadFileHeader, "ACE file header"};
                return w;
            }
            AceFile f;
            size_t at = 3;
            f.packedSize = wide ? loadLe64(h.data() + at) : loadLe32(h.data() + at);
            f.size = wide ? loadLe64(h.data() + at + 8) : loadLe32(h.data() + at + 4);
            at += wide ? 16 : 8;
            f.dosTime = loadLe32(h.data() + at);
            f.attributes = loadLe32(h.data() + at + 4);
            f.crc = loadLe32(h.data() + at + 8);
            f.method = h[at + 12];
            f.quality = h[at + 13];
            f.parameters = loadLe16(h.data() + at + 14);
            const size_t nameSize = loadLe16(h.data() + at + 18);
            at += 20;
            if (at + nameSize > h.size()) {
                w.error = {errBadFileHeader, "ACE file header"};
                return w;
            }
            f.name.assign(reinterpret_cast<const char*>(h.data() + at), nameSize);
            f.flags = flags;
            f.headerOffset = headerOffset;
            const int64_t dataAt = pos;
            // The header was read in full, so `dataAt` is at most the file size. Packed data
            // running past the end gives a part holding only the bytes that are there; the entry
            // is then incomplete, and the walk stops below.
            if (f.packedSize > static_cast<uint64_t>(file.size() - dataAt)) {
                f.complete = false;
                f.parts.push_back({dataAt, static_cast<uint64_t>(file.size() - dataAt)});
                pos = file.size();
            } else {
                f.parts.push_back({dataAt, f.packedSize});
                pos = dataAt + static_cast<int64_t>(f.packedSize);
            }
            quiet = 0;
            // A continued part is folded into the entry before it. Its unpacked size stays as the
            // first part gave it, and the entry's continued-after bit is taken from this part so
            // that a later part can still follow.
            if (flags & kContinuedBefore) {
                // The next part of the last entry: it brings the checksum of the whole.
                if (w.files.empty() || !(w.files.back().flags & kContinuedAfter)) {
                    w.error = {errBadFileHeader, "ACE file header: a part without its beginning"};
                    return w;
                }
                AceFile& whole = w.files.back();
                whole.parts.push_back(f.parts[0]);
                whole.packedSize += f.parts[0].size;
                whole.crc = f.crc;
                whole.complete = whole.complete && f.complete;
                whole.flags = static_cast<uint16_t>((whole.flags & ~kContinuedAfter) | (flags & kContinuedAfter));
            } else {
                w.files.push_back(std::move(f));
            }
            // An entry whose data is cut short ends the walk with an end-of-file error named after
            // that entry.
            if (!w.files.back().complete) {
                w.error = {errUnexpectedEof, w.files.back().name};
                return w;
            }
            continue;
        }
        // Recovery records and other blocks: skipped by the size they give.
        if (++quiet > kMaxHeadersWithoutFile) {
            w.error = {errBadFileHeader, "ACE header"};
            return w;
        }
        // A block with the add-size flag has its data length at offset 3, 4 or 8 bytes wide, and
        // its data is skipped.
        if (flags & kAddSize) {
            const bool wide = flags & kSize64;
            if (h.size() < (wide ? 11u : 7u)) {
                w.error = {errBadFileHeader, "ACE header"};
                return w;
            }
            const uint64_t add = wide ? loadLe64(h.data() + 3) : loadLe32(h.data() + 3);
            // A block whose data runs past the end ends the walk without an error of its own.
            if (add > static_cast<uint64_t>(file.size() - pos)) break;
            pos += static_cast<int64_t>(add);
        }
    }
    // If the last entry still expects a continuation, the parts walked end before it does, so it
    // is marked incomplete and goesOn tells the caller.
    if (!haveMain) w.error = {errHeaderNotFound, "ACE main header"};
    else if (!w.files.empty() && (w.files.back().flags & kContinuedAfter)) {
        w.files.back().complete = false;
        w.error = {errBrokenVolumeChain, w.files.back().name};
        w.goesOn = true;
    }
    return w;
}

}  // namespace norvane::engine::ace
