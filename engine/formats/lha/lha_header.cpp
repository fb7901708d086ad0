// Header levels: 0 and 1 start with a one-byte size and an 8-bit checksum and keep the name in
// the base header (level 1 adds extended headers counted in the packed size); 2 has a 16-bit
// total size, 3 a 32-bit one, both with all names in extended headers and an optional CRC-16 of
// the whole header. Extended headers are a chain: each ends with the size of the next, 0 ending it.
#include "engine/formats/lha/lha_header.h"

#include "common/byte_order.h"
#include "common/crc.h"
#include "common/text_encoding.h"
#include "engine/model/entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace norvane::engine::lha {
namespace {

constexpr uint32_t kMaxHeader = 1 << 20;  // level 3 sizes are 32-bit; real headers stay tiny
constexpr int64_t kFiletimeUnixEpoch = 11644473600LL;

enum ExtensionType : uint8_t {
    kExtCommon = 0x00,        // CRC-16 of the header
    kExtFileName = 0x01,
    kExtFolderName = 0x02,    // folders separated (and often ended) by 0xFF
    kExtComment = 0x3F,
    kExtDosAttributes = 0x40,
    kExtWindowsTimes = 0x41,  // creation, modification, access as FILETIMEs
    kExtLargeSizes = 0x42,    // 64-bit packed and original sizes
    kExtUnicodeName = 0x44,
    kExtUnicodeFolder = 0x45, // UTF-16, folders separated by U+FFFF
    kExtUnixMode = 0x50,
    kExtUnixTime = 0x54,
};

bool isMethodTag(const uint8_t* p) {
    return p[0] == '-' && p[4] == '-' && (p[1] == 'l' || p[1] == 'p');
}

std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string folderPath(const uint8_t* p, size_t n) {
    std::string out = bytes(p, n);
    for (char& c : out)
        if (static_cast<uint8_t>(c) == 0xFF) c = '/';
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string unicodeText(const uint8_t* p, size_t n, bool folder) {
    std::vector<uint16_t> units(n / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = loadLe16(p + 2 * i);
        if (folder && units[i] == 0xFFFF) units[i] = '/';
    }
    std::string out = utf16ToUtf8(units.data(), units.size());
    while (folder && !out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    return folder + "/" + name;
}

struct NameParts {
    std::string file, folder, unicodeFile, unicodeFolder;
    bool haveFile = false;
};

// Walks an extended-header chain in buf (from `at`, the first size being `size`); sizes are
// `width` bytes wide. False for a chain that leaves its buffer.
bool readExtensions(const uint8_t* buf, size_t length, size_t at, uint32_t size, unsigned width, LhaHeader* h,
                    NameParts* names, size_t* end) {
    for (int guard = 0; size != 0; ++guard) {
        if (guard > 4096 || size < 1 + width || at + size > length) return false;
        const uint8_t* e = buf + at;
        const uint8_t* d = e + 1;
        const size_t n = size - 1 - width;
        switch (e[0]) {
            case kExtCommon:
                if (n >= 2 && h->level >= 2) {
                    // The CRC covers the whole header with its own two bytes as zeros.
                    std::vector<uint8_t> copy(buf, buf + h->headerLength);
                    const size_t crcAt = static_cast<size_t>(d - buf);
                    if (crcAt + 2 <= copy.size()) {
                        copy[crcAt] = copy[crcAt + 1] = 0;
                        h->checksumOk = crc16Arc(copy.data(), copy.size()) == loadLe16(d);
                    }
                }
                break;
            case kExtFileName:
                names->file = bytes(d, n);
                names->haveFile = true;
                break;
            case kExtFolderName: names->folder = folderPath(d, n); break;
            case kExtComment: h->comment = bytes(d, n); break;
            case kExtDosAttributes:
                if (n >= 1) {
                    h->hasDosAttributes = true;
                    h->dosAttributes = d[0];
                }
                break;
            case kExtWindowsTimes:
                if (n >= 16) {
                    const uint64_t ft = loadLe64(d + 8);
                    if (ft) {
                        h->hasUnixTime = true;
                        h->unixTime = static_cast<int64_t>(ft / 10000000) - kFiletimeUnixEpoch;
                    }
                }
                break;
            case kExtLargeSizes:
                if (n >= 16) {
                    h->packedSize = loadLe64(d);
                    h->originalSize = loadLe64(d + 8);
                }
                break;
            case kExtUnicodeName: names->unicodeFile = unicodeText(d, n, false); break;
            case kExtUnicodeFolder: names->unicodeFolder = unicodeText(d, n, true); break;
            case kExtUnixMode:
                if (n >= 2) {
                    h->hasUnixMode = true;
                    h->unixMode = loadLe16(d);
                }
                break;
            case kExtUnixTime:
                if (n >= 4 && !h->hasUnixTime) {
                    h->hasUnixTime = true;
                    h->unixTime = loadLe32(d);
                }
                break;
            default: break;
        }
        const uint8_t* nextField = e + size - width;
        at += size;
        size = width == 2 ? loadLe16(nextField) : loadLe32(nextField);
    }
    *end = at;
    return true;
}

// Level 0's optional tail after the CRC: the system id, and for Unix a minor version, the
// modification time, mode, uid and gid.
void readLevel0Tail(const uint8_t* p, size_t n, LhaHeader* h) {
    if (n < 1) return;
    h->osId = p[0];
    if (p[0] == 'U' && n >= 12) {
        h->hasUnixTime = true;
        h->unixTime = loadLe32(p + 2);
        h->hasUnixMode = true;
        h->unixMode = loadLe16(p + 6);
    }
}

// Level 0 and 1 names: an Amiga comment may follow a NUL.
void splitNameAndComment(const uint8_t* p, size_t n, NameParts* names, LhaHeader* h) {
    const void* nul = std::memchr(p, 0, n);
    const size_t nameLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : n;
    names->file = bytes(p, nameLength);
    for (char& c : names->file)
        if (static_cast<uint8_t>(c) == 0xFF) c = '/';
    if (nul) h->comment = bytes(p + nameLength + 1, n - nameLength - 1);
}

// The base fields levels 2 and 3 share: sizes, Unix time, data CRC, system id.
void readLevelTwoFields(const uint8_t* b, LhaHeader* h) {
    h->packedSize = loadLe32(b + 7);
    h->originalSize = loadLe32(b + 11);
    h->hasUnixTime = true;
    h->unixTime = loadLe32(b + 15);
    h->hasCrc = true;
    h->crc = loadLe16(b + 21);
    h->osId = b[23];
}

// Where the extended-header chain that starts `first` bytes into the header ends.
HeaderStatus chainEnd(const FileSource& file, int64_t offset, uint32_t first, unsigned width, uint32_t* end) {
    uint8_t field[4];
    if (!file.readExact(offset + first - width, field, width)) return HeaderStatus::Truncated;
    uint64_t at = first;
    for (uint32_t size = width == 2 ? loadLe16(field) : loadLe32(field); size != 0;) {
        if (size < 1 + width || at + size > kMaxHeader) return HeaderStatus::Damaged;
        at += size;
        if (!file.readExact(offset + static_cast<int64_t>(at) - width, field, width)) return HeaderStatus::Truncated;
        size = width == 2 ? loadLe16(field) : loadLe32(field);
    }
    *end = static_cast<uint32_t>(at);
    return HeaderStatus::Entry;
}

HeaderStatus readBody(const FileSource& file, int64_t offset, const uint8_t* head, LhaHeader* h) {
    h->method = bytes(head + 2, 5);
    h->level = head[20];
    NameParts names;
    std::vector<uint8_t> buf;
    auto load = [&](uint64_t length) {
        if (length > kMaxHeader) return HeaderStatus::Damaged;
        if (offset + static_cast<int64_t>(length) > file.size()) return HeaderStatus::Truncated;
        buf.resize(static_cast<size_t>(length));
        return file.readExact(offset, buf.data(), buf.size()) ? HeaderStatus::Entry : HeaderStatus::Truncated;
    };
    HeaderStatus s;
    switch (h->level) {
        case 0:
        case 1: {
            const uint32_t length = head[0] + 2u;
            if (length < 24 || (s = load(length)) != HeaderStatus::Entry) return length < 24 ? HeaderStatus::Damaged : s;
            unsigned sum = 0;
            for (uint32_t i = 2; i < length; ++i) sum += buf[i];
            h->checksumOk = (sum & 0xFF) == buf[1];
            h->packedSize = loadLe32(&buf[7]);
            h->originalSize = loadLe32(&buf[11]);
            h->hasDosTime = true;
            h->dosTime = loadLe32(&buf[15]);
            h->hasDosAttributes = true;
            h->dosAttributes = buf[19];
            const uint32_t nameLength = buf[21];
            if (22 + nameLength > length) return HeaderStatus::Damaged;
            splitNameAndComment(&buf[22], nameLength, &names, h);
            const uint32_t afterName = 22 + nameLength;
            if (afterName + 2 <= length) {
                h->hasCrc = true;
                h->crc = loadLe16(&buf[afterName]);
            }
            h->headerLength = length;
            if (h->level == 0) {
                if (afterName + 2 < length) readLevel0Tail(&buf[afterName + 2], length - afterName - 2, h);
                break;
            }
            if (afterName + 5 > length) return HeaderStatus::Damaged;
            h->osId = buf[afterName + 2];
            // The extended headers follow the base header and count towards the packed size.
            const uint32_t first = loadLe16(&buf[afterName + 3]);
            uint64_t extended = 0;
            for (uint32_t next = first; next != 0;) {
                const int64_t at = offset + length + static_cast<int64_t>(extended);
                if (next < 3 || extended + next > kMaxHeader) return HeaderStatus::Damaged;
                if (at + next > file.size()) return HeaderStatus::Truncated;
                uint8_t nextField[2];
                if (!file.readExact(at + next - 2, nextField, 2)) return HeaderStatus::Truncated;
                extended += next;
                next = loadLe16(nextField);
            }
            std::vector<uint8_t> ext(static_cast<size_t>(extended));
            if (extended && !file.readExact(offset + length, ext.data(), ext.size())) return HeaderStatus::Truncated;
            size_t end = 0;
            if (!readExtensions(ext.data(), ext.size(), 0, first, 2, h, &names, &end)) return HeaderStatus::Damaged;
            if (extended > h->packedSize) return HeaderStatus::Damaged;
            h->packedSize -= extended;
            h->headerLength = static_cast<uint32_t>(length + extended);
            break;
        }
        case 2: {
            const uint32_t declared = loadLe16(head);
            if (declared < 26) return HeaderStatus::Damaged;
            // Some writers give a total two bytes short; the extended headers' chain decides.
            uint32_t length = declared;
            if ((s = chainEnd(file, offset, 26, 2, &length)) != HeaderStatus::Entry) return s;
            length = std::max(length, declared);
            if ((s = load(length)) != HeaderStatus::Entry) return s;
            h->headerLength = length;
            readLevelTwoFields(buf.data(), h);
            size_t end = 0;
            if (!readExtensions(buf.data(), buf.size(), 26, loadLe16(&buf[24]), 2, h, &names, &end))
                return HeaderStatus::Damaged;
            break;
        }
        case 3: {
            if (loadLe16(head) != 4) return HeaderStatus::Damaged;
            uint8_t sizeField[4];
            if (!file.readExact(offset + 24, sizeField, 4)) return HeaderStatus::Truncated;
            const uint32_t length = loadLe32(sizeField);
            if (length < 32 || (s = load(length)) != HeaderStatus::Entry) return length < 32 ? HeaderStatus::Damaged : s;
            h->headerLength = length;
            readLevelTwoFields(buf.data(), h);
            size_t end = 0;
            if (!readExtensions(buf.data(), buf.size(), 32, loadLe32(&buf[28]), 4, h, &names, &end))
                return HeaderStatus::Damaged;
            break;
        }
        default: return HeaderStatus::Damaged;
    }
    h->dataOffset = offset + h->headerLength;
    h->path = joinPath(names.folder, names.file);
    if (!names.unicodeFile.empty() || !names.unicodeFolder.empty()) {
        const std::string file = names.unicodeFile.empty() ? archiveNameToUtf8(names.file) : names.unicodeFile;
        const std::string folder = names.unicodeFolder.empty() ? archiveNameToUtf8(names.folder) : names.unicodeFolder;
        h->unicodePath = joinPath(folder, file);
    }
    const bool modeKnown = h->hasUnixMode && (h->unixMode & S_IFMT) != 0;
    const bool folderMethod = h->method == "-lhd-";
    if (folderMethod && (modeKnown ? S_ISLNK(h->unixMode) : h->path.find('|') != std::string::npos)) {
        // A Unix symbolic link: "name|target".
        const size_t bar = h->path.find('|');
        if (bar != std::string::npos) {
            h->isSymlink = true;
            h->linkTarget = h->path.substr(bar + 1);
            h->path.resize(bar);
            if (!h->unicodePath.empty()) h->unicodePath.resize(std::min(h->unicodePath.find('|'), h->unicodePath.size()));
        }
    }
    // Folders: the folder method, a DOS folder attribute on an empty entry, or (one Amiga writer)
    // an entry with a folder part but no name of its own.
    if (!h->isSymlink)
        h->isDirectory = folderMethod || (h->hasDosAttributes && (h->dosAttributes & 0x10) && h->originalSize == 0) ||
                         (names.file.empty() && !names.folder.empty() && h->originalSize == 0);
    return h->checksumOk ? HeaderStatus::Entry : HeaderStatus::BadChecksum;
}

}  // namespace

HeaderStatus ReadLhaHeader(const FileSource& file, int64_t offset, LhaHeader* out) {
    *out = LhaHeader{};
    out->offset = offset;
    uint8_t head[22];
    const int64_t got = file.readAt(offset, head, sizeof head);
    if (got < 0) return HeaderStatus::Truncated;
    if (got < 1 || head[0] == 0) {
        // A level 2 header whose size is a multiple of 256 also starts with 0.
        if (got < static_cast<int64_t>(sizeof head) || !isMethodTag(head + 2) || head[20] != 2) return HeaderStatus::End;
    }
    if (got < static_cast<int64_t>(sizeof head)) {
        // A few stray bytes end the archive, but the start of a header cut short is damage.
        const bool tagStarts = got >= 3 && head[2] == '-' && (got < 4 || head[3] == 'l' || head[3] == 'p') &&
                               (got < 7 || isMethodTag(head + 2));
        return tagStarts ? HeaderStatus::Truncated : HeaderStatus::End;
    }
    if (!isMethodTag(head + 2)) return HeaderStatus::Damaged;
    return readBody(file, offset, head, out);
}

std::string LhaDisplayName(const LhaHeader& h, const std::string& encoding) {
    return DecodeStoredPath(LhaStoredName(h), encoding);
}

int64_t FindLhaHeader(const FileSource& file, int64_t from, int64_t limit) {
    std::vector<uint8_t> block(64 * 1024 + 8);
    const int64_t stop = std::min(file.size(), from + limit);
    for (int64_t base = from; base < stop; base += 64 * 1024) {
        const int64_t got = file.readAt(base, block.data(), block.size());
        if (got < 7) break;
        for (int64_t i = 0; i + 7 <= got && base + i < stop; ++i) {
            if (!isMethodTag(&block[static_cast<size_t>(i) + 2])) continue;
            LhaHeader h;
            if (ReadLhaHeader(file, base + i, &h) == HeaderStatus::Entry &&
                h.dataOffset + static_cast<int64_t>(h.packedSize) <= file.size())
                return base + i;
        }
    }
    return -1;
}

}  // namespace norvane::engine::lha
