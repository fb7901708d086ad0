// The block walk of RAR 1.5-4.x. Every block starts with CRC, type, flags and size; blocks that
// carry data after their header say so with the long-block flag and an added size (file and
// service headers give theirs as the packed size). Each block moves the walk forward by at least
// its 7-byte head, so the walk ends on any input.
#include "engine/formats/rar/rar4_blocks.h"

#include "common/crc.h"
#include "common/name_encoding.h"
#include "common/text_encoding.h"
#include "engine/model/error_codes.h"

#include <sys/stat.h>

#include <cstring>

namespace norvane::engine::rar {
namespace {

const uint8_t kMarker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};

enum BlockType : uint8_t {
    kBlockMarker = 0x72,
    kBlockMain = 0x73,
    kBlockFile = 0x74,
    kBlockService = 0x7A,
    kBlockEnd = 0x7B,
};

constexpr size_t kFileHeaderFixed = 32;
constexpr uint16_t kEndNextVolume = 0x0001;

// The wide form after the NUL: a high byte, then two-bit opcodes packed four to a flag byte that
// say how each character is made (a byte, a byte with the high byte, a full 16-bit unit, or a run
// copied from the narrow name, optionally shifted by a correction).
std::vector<uint16_t> decodeWideName(const uint8_t* narrow, size_t narrowSize, const uint8_t* enc, size_t encSize) {
    std::vector<uint16_t> out;
    if (encSize == 0) return out;
    size_t pos = 0;
    const uint16_t high = static_cast<uint16_t>(enc[pos++] << 8);
    unsigned flags = 0, flagBits = 0;
    while (pos < encSize && out.size() < 0x10000) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        switch (flags >> 6) {
            case 0:
                if (pos >= encSize) return out;
                out.push_back(enc[pos++]);
                break;
            case 1:
                if (pos >= encSize) return out;
                out.push_back(static_cast<uint16_t>(enc[pos++] | high));
                break;
            case 2:
                if (pos + 1 >= encSize) return out;
                out.push_back(static_cast<uint16_t>(enc[pos] | (enc[pos + 1] << 8)));
                pos += 2;
                break;
            case 3: {
                if (pos >= encSize) return out;
                unsigned length = enc[pos++];
                if (length & 0x80) {
                    if (pos >= encSize) return out;
                    const uint8_t correction = enc[pos++];
                    for (length = (length & 0x7F) + 2; length > 0 && out.size() < narrowSize; --length)
                        out.push_back(static_cast<uint16_t>(((narrow[out.size()] + correction) & 0xFF) | high));
                } else {
                    for (length += 2; length > 0 && out.size() < narrowSize; --length)
                        out.push_back(narrow[out.size()]);
                }
                break;
            }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    return out;
}

struct Walker {
    const FileSource& file;
    ArchiveWalk& out;
    // The file whose data goes on in the next volume, waiting for its continuation.
    static constexpr size_t kNone = ~size_t{0};
    size_t pending = kNone;
    bool sawEnd = false;  // the volume walked last ended with an end block

    void fail(int code, std::string why) { out.error = {code, std::move(why)}; }

    // Walks one volume between begin and end; true when the walk goes on with the next volume.
    bool walkVolume(int64_t begin, int64_t end, bool first);
    bool parseFileHeader(const std::vector<uint8_t>& h, int64_t at, int64_t end, uint16_t flags, FileRecord* f);
    void addFile(FileRecord f);
};

bool Walker::walkVolume(int64_t pos, int64_t end, bool first) {
    sawEnd = false;
    uint8_t marker[7];
    if (!file.readExact(pos, marker, 7) || std::memcmp(marker, kMarker, 7) != 0) {
        fail(first ? errHeaderNotFound : errBrokenVolumeChain, "no RAR marker block");
        return false;
    }
    pos += 7;
    bool mainSeen = false;
    std::vector<uint8_t> h;
    while (pos < end) {
        uint8_t head[11];
        if (end - pos < 7 || !file.readExact(pos, head, 7)) {
            // Old archives end without an end block; a few stray bytes are no header.
            if (!mainSeen) fail(errUnexpectedEof, "the main header is cut off");
            break;
        }
        const uint8_t type = head[2];
        const uint16_t flags = loadLe16(head + 3);
        const uint16_t size = loadLe16(head + 5);
        if (size < 7 || pos + size > end) {
            fail(size < 7 ? errBadFileHeader : errUnexpectedEof, "block header of " + std::to_string(size) + " bytes");
            return false;
        }
        h.resize(size);
        if (!file.readExact(pos, h.data(), size)) {
            fail(errReadingFile, "block header");
            return false;
        }
        // Some writers repeat the marker block; it carries nothing.
        if (!mainSeen && type == kBlockMarker && size == 7) {
            pos += size;
            continue;
        }
        if (!mainSeen && type != kBlockMain) {
            fail(errBadFileHeader, "the main header does not follow the marker");
            return false;
        }
        int64_t dataSize = 0;
        if (type == kBlockFile || type == kBlockService) {
            FileRecord f;
            if (!parseFileHeader(h, pos, end, flags, &f)) return false;
            dataSize = static_cast<int64_t>(f.packedSize);
            // Service blocks (comments, recovery records, streams) are skipped over.
            if (type == kBlockFile) addFile(std::move(f));
        } else if (flags & kLongBlock) {
            if (size < 11) {
                fail(errBadFileHeader, "long block without its added size");
                return false;
            }
            dataSize = loadLe32(h.data() + 7);
        }
        if (type == kBlockMain) {
            if (size < 13) {
                fail(errBadFileHeader, "main header too short");
                return false;
            }
            // The old comment block sits inside the main header, outside its CRC.
            if (!(flags & kMainComment) && (crc32(h.data() + 2, size - 2) & 0xFFFF) != loadLe16(h.data())) {
                fail(errHeaderCrc, "main header");
                return false;
            }
            mainSeen = true;
            if (first) out.mainFlags = flags;
            if (flags & kMainEncryptedHeaders) {
                fail(errPasswordProtected, "the archive's headers are encrypted; it cannot be listed without its password");
                return false;
            }
        }
        if (pos + size + dataSize > end) {
            // The data runs past the end of the file: the files so far stay listed.
            fail(errUnexpectedEof, "block data beyond the end of the archive");
            if (type == kBlockFile && !out.files.empty()) out.files.back().complete = false;
            return false;
        }
        pos += size + dataSize;
        if (type == kBlockEnd) {
            sawEnd = true;
            return (flags & kEndNextVolume) != 0;
        }
    }
    // Old volumes have no end block: the volume flag alone says more follow.
    return (out.mainFlags & kMainVolume) != 0;
}

bool Walker::parseFileHeader(const std::vector<uint8_t>& h, int64_t at, int64_t end, uint16_t flags, FileRecord* out) {
    const size_t size = h.size();
    const uint8_t* p = h.data();
    if (size < kFileHeaderFixed) {
        fail(errBadFileHeader, "file header too short");
        return false;
    }
    if (!(flags & kFileComment) && (crc32(p + 2, size - 2) & 0xFFFF) != loadLe16(p)) {
        fail(errHeaderCrc, "file header");
        return false;
    }
    FileRecord& f = *out;
    f.headerOffset = at;
    f.flags = flags;
    uint64_t packed = loadLe32(p + 7);
    f.unpackedSize = loadLe32(p + 11);
    f.host = p[15];
    f.crc = loadLe32(p + 16);
    f.dosTime = loadLe32(p + 20);
    f.unpackVersion = p[24];
    f.method = p[25];
    const size_t nameSize = loadLe16(p + 26);
    f.attributes = loadLe32(p + 28);
    size_t cursor = kFileHeaderFixed;
    if (flags & kFileLarge) {
        if (cursor + 8 > size) {
            fail(errBadFileHeader, "file header too short for its 64-bit sizes");
            return false;
        }
        packed |= static_cast<uint64_t>(loadLe32(p + cursor)) << 32;
        f.unpackedSize |= static_cast<uint64_t>(loadLe32(p + cursor + 4)) << 32;
        cursor += 8;
    }
    if (cursor + nameSize > size) {
        fail(errBadFileHeader, "file name beyond the header");
        return false;
    }
    f.name = DecodeFileName(p + cursor, nameSize, flags & kFileUnicode, {}, &f.storedName);
    cursor += nameSize;
    if (flags & kFileSalt) {
        if (cursor + 8 > size) {
            fail(errBadFileHeader, "salt beyond the header");
            return false;
        }
        std::memcpy(f.salt.data(), p + cursor, 8);
        f.hasSalt = true;
        cursor += 8;
    }
    if ((flags & kFileExtTime) && cursor + 2 <= size) {
        // Only the modification time's "one second more" bit matters at DOS-time precision.
        const uint16_t timeFlags = loadLe16(p + cursor);
        f.extraSecond = (timeFlags >> 12) & 0x4;
    }
    if (packed > static_cast<uint64_t>(end - at)) {
        // Checked here so that the sum below cannot overflow; the caller reports the truncation.
        packed = static_cast<uint64_t>(end - at);
        f.complete = false;
    }
    f.packedSize = packed;
    f.parts.push_back({at + static_cast<int64_t>(size), packed});
    return true;
}

void Walker::addFile(FileRecord f) {
    if (f.flags & kFileSplitBefore) {
        // The continuation of a file from the volume before; without one (the set was opened in
        // the middle) it is no entry of its own.
        if (pending != kNone && out.files[pending].name == f.name) {
            FileRecord& whole = out.files[pending];
            whole.parts.push_back(f.parts[0]);
            whole.packedSize += f.packedSize;
            whole.crc = f.crc;  // the last part's header holds the whole file's CRC
            whole.complete = f.complete && !(f.flags & kFileSplitAfter);
            if (!(f.flags & kFileSplitAfter)) pending = kNone;
        }
        return;
    }
    const bool continues = f.flags & kFileSplitAfter;
    if (continues) f.complete = false;  // until the last part is found
    out.files.push_back(std::move(f));
    pending = continues ? out.files.size() - 1 : kNone;
}

}  // namespace

bool FileRecord::isDirectory() const {
    if ((flags & kFileDictionaryMask) == kFileDictionaryMask) return true;
    if (host == 3) return S_ISDIR(attributes);
    return host <= 2 && (attributes & 0x10);
}

bool FileRecord::isSymlink() const { return host == 3 && S_ISLNK(attributes); }

std::string DecodeFileName(const uint8_t* stored, size_t size, bool unicode, const std::string& encoding,
                           std::string* codePageBytes) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(stored, 0, size));
    std::string name;
    if (unicode && nul) {
        const size_t narrowSize = static_cast<size_t>(nul - stored);
        const std::vector<uint16_t> wide = decodeWideName(stored, narrowSize, nul + 1, size - narrowSize - 1);
        name = utf16ToUtf8(wide.data(), wide.size());
    }
    if (name.empty()) {
        // Without the wide form a Unicode name is stored as UTF-8; an older one in a code page.
        const std::string_view bytes(reinterpret_cast<const char*>(stored), nul ? nul - stored : size);
        name = DecodeStoredName(bytes, encoding);
        if (codePageBytes && !isValidUtf8(bytes)) codePageBytes->assign(bytes);
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

ArchiveWalk WalkArchive(const FileSource& file, int64_t startOffset) {
    ArchiveWalk out;
    Walker w{file, out};
    for (int part = 0; part < file.partCount(); ++part) {
        const int64_t begin = part == 0 ? startOffset : file.partStart(part);
        const int64_t end = part + 1 < file.partCount() ? file.partStart(part + 1) : file.size();
        if (!w.walkVolume(begin, end, part == 0) || out.error.code) break;
        if (!(out.mainFlags & kMainVolume)) break;
        // Without an end block only a file left unfinished tells that the set goes on.
        if (part + 1 == file.partCount()) out.goesOn = w.sawEnd || w.pending != Walker::kNone;
    }
    return out;
}

}  // namespace norvane::engine::rar
