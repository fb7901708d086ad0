// LHA/LZH through libarchive (all -lh?- and -lz?- methods it decodes, header levels 0-3), with the
// entry's own header read for what libarchive does not report: packed size, CRC-16, method,
// host system and DOS attributes.
#include "engine/formats/handlers.h"

#include "common/text_encoding.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <cstring>
#include <string>

namespace norvane::engine {
namespace {

// No LHA writer yet.
constexpr TypeRole kTypes[] = {
    {.type = atLha, .extractor = ExtractorClass::UnLha},
    {.type = atLhaExe, .extractor = ExtractorClass::UnLha},
    {.type = atLzh, .extractor = ExtractorClass::UnLha},
    {.type = atLzhExe, .extractor = ExtractorClass::UnLha},
};
constexpr const char* kPatterns[] = {"*.lha", "*.lzh"};

uint8_t hostFromLhaId(uint8_t id) {
    switch (id) {
        case 'U': return kHostUnix;
        case 'M': case '2': case 'w': case 'W': return kHostDos;
        default: return kHostUnknown;
    }
}

// Level 1 counts its extended headers in the packed size; they follow the base header, each
// starting with its 2-byte size, the last one being 0.
uint64_t level1ExtendedSize(const FileSource& file, int64_t at) {
    uint64_t total = 0;
    for (int guard = 0; guard < 256; ++guard) {
        uint8_t n[2];
        if (!file.readExact(at, n, 2)) break;
        const uint16_t size = loadLe16(n);
        if (size == 0) break;
        total += size;
        at += size;
    }
    return total;
}

// The name part after the last separator (0xFF, '\\' or '/').
std::string lastComponent(const std::string& name) {
    const size_t cut = name.find_last_of(std::string("/\\\xFF", 3));
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The file name of a level 2 or 3 header, from its extended header 0x01.
std::string extendedFileName(const FileSource& file, int64_t pos, int level) {
    const int width = level == 2 ? 2 : 4;
    int64_t at = pos + (level == 2 ? 24 : 28);
    uint8_t n[4];
    if (!file.readExact(at, n, width)) return {};
    uint32_t size = width == 2 ? loadLe16(n) : loadLe32(n);
    at += width;
    for (int guard = 0; size > static_cast<uint32_t>(width) && size < 65536 && guard < 64; ++guard) {
        std::string ext(size, '\0');
        if (!file.readExact(at, ext.data(), size)) return {};
        if (static_cast<uint8_t>(ext[0]) == 0x01) return ext.substr(1, size - 1 - width);
        at += size;
        size = width == 2 ? loadLe16(reinterpret_cast<const uint8_t*>(ext.data()) + size - 2)
                          : loadLe32(reinterpret_cast<const uint8_t*>(ext.data()) + size - 4);
    }
    return {};
}

void enrich(const FileSource& file, int64_t /*archiveStart*/, int64_t pos, TArcEntry* e) {
    uint8_t h[32];
    if (!file.readExact(pos, h, sizeof h) || h[2] != '-' || h[6] != '-') return;
    const uint8_t level = h[20];
    // Only a header that names this entry (and its size) describes it.
    std::string stored;
    if (level == 0 || level == 1) {
        stored.resize(h[21]);
        if (!file.readExact(pos + 22, stored.data(), stored.size())) return;
    } else if (level == 2 || level == 3) {
        stored = extendedFileName(file, pos, level);
    }
    // Compared as stored: the name's bytes, or its UTF-8 form when it has no other.
    std::string name = e->RawName.empty() ? e->FileName : e->RawName;
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (!e->IsDirectory && (loadLe32(h + 11) != e->UnpackedSize || lastComponent(stored) != lastComponent(name)))
        return;
    e->MethodName.assign(reinterpret_cast<const char*>(h + 2), 5);
    e->MethodCode = static_cast<uint16_t>(h[5]);
    e->PackedSize = loadLe32(h + 7);
    if (level == 0 || level == 1) {
        const uint8_t nameLen = h[21];
        uint8_t tail[3];
        if (!file.readExact(pos + 22 + nameLen, tail, sizeof tail)) return;
        e->CRC = loadLe16(tail);
        if (level == 1) {
            e->HostOS = hostFromLhaId(tail[2]);
            const int64_t headerEnd = pos + 2 + h[0];
            const uint64_t ext = level1ExtendedSize(file, headerEnd - 2);
            e->PackedSize = e->PackedSize > ext ? e->PackedSize - ext : 0;
        } else {
            e->HostOS = kHostDos;
        }
        uint32_t attr = h[19] & 0x3F;
        if (e->IsDirectory) attr |= 0x10;
        if (!(attr & 0x10)) attr |= 0x20;
        e->ExternalAttr = attr;
    } else if (level == 2 || level == 3) {
        e->CRC = loadLe16(h + 21);
        e->HostOS = hostFromLhaId(h[23]);
    }
}

// libarchive reserves memory for a level 3 header as large as the header claims (up to 4 GB)
// before it reads it; a claim beyond the end of the file is refused first.
bool plausible(const FileSource& file, int64_t pos) {
    uint8_t h[28];
    if (!file.readExact(pos, h, sizeof h) || h[2] != '-' || h[20] != 3) return true;
    return loadLe32(h + 24) <= static_cast<uint64_t>(file.size() - pos);
}

void enable(struct archive* a, TArcType) { archive_read_support_format_lha(a); }

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    return OpenLibarchiveReader(src, {.enable = enable, .enrich = enrich, .plausible = plausible, .codePageNames = true}, err);
}

}  // namespace

const FormatHandler kLhaHandler = {.name = "lha",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .packedSizes = true},
                                  .openReader = open,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
