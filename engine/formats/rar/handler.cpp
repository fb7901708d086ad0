// RAR archives: RAR 1.5-4.x through the engine's own reader, RAR 5 through libarchive with the
// file header read for what libarchive does not report: packed size, CRC-32, host system,
// attributes (Unix mode bits for entries made on Unix) and method. The signature tells them apart.
#include "engine/formats/handlers.h"

#include "common/text_encoding.h"
#include "engine/formats/rar/rar4_reader.h"
#include "engine/formats/libarchive/libarchive_reader.h"
#include "engine/formats/volume_set.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atRar, .extractor = ExtractorClass::UnRar},
    {.type = atRarExe, .extractor = ExtractorClass::UnRar},
};
constexpr const char* kPatterns[] = {"*.rar"};
constexpr int kMaxBlocks = 64;  // service blocks before a file header; more means damage

const uint8_t kSig5[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

void applyHost(uint8_t host, uint32_t attr, bool unix, TArcEntry* e) {
    if (unix) {
        e->HostOS = kHostUnix;
        e->ExternalAttr = attr;  // Unix mode bits, shown as "drwxr-xr-x"
        e->UnixMode = attr & 07777;
    } else {
        e->HostOS = host;
        e->ExternalAttr = (attr & 0xFFFF) | (e->Encrypted ? kDosAttrEncrypted : 0);
    }
}

// libarchive's position can lag behind in a volume set; a header only describes the entry when
// its name and size agree with what libarchive reported.
bool sameEntry(std::string stored, uint64_t size, const TArcEntry& e) {
    for (char& c : stored)
        if (c == '\\') c = '/';
    std::string name = e.FileName;
    if (e.IsDirectory && !name.empty() && name.back() == '/') name.pop_back();
    return size == e.UnpackedSize && (stored.empty() || archiveNameToUtf8(stored) == name);
}

// RAR 5 variable-length integers: 7 bits a byte, low bits first.
bool vint(const uint8_t* p, size_t len, size_t* at, uint64_t* out) {
    *out = 0;
    for (int shift = 0; *at < len && shift < 64; shift += 7) {
        const uint8_t b = p[(*at)++];
        *out |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// One block header of a RAR 5 archive: its type and flags, the sizes of its extra area and of
// the data behind it, and the header's bytes after the size field (p: just past the common part).
struct Block5 {
    std::vector<uint8_t> h;
    size_t p = 0;
    uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
    int64_t next = 0;  // where the next block starts
};

bool readBlock5(const FileSource& file, int64_t pos, Block5* b) {
    uint8_t head[16];
    const int64_t got = file.readAt(pos, head, sizeof head);
    if (got < 6) return false;
    size_t at = 4;  // past the header's CRC-32
    uint64_t headerSize = 0;
    if (!vint(head, static_cast<size_t>(got), &at, &headerSize) || headerSize == 0 || headerSize > (1 << 21)) return false;
    b->h.resize(static_cast<size_t>(headerSize));
    const int64_t bodyAt = pos + static_cast<int64_t>(at);
    if (!file.readExact(bodyAt, b->h.data(), b->h.size())) return false;
    const std::vector<uint8_t>& h = b->h;
    b->p = 0;
    b->extraSize = b->dataSize = 0;
    if (!vint(h.data(), h.size(), &b->p, &b->type) || !vint(h.data(), h.size(), &b->p, &b->flags)) return false;
    if ((b->flags & 1) && !vint(h.data(), h.size(), &b->p, &b->extraSize)) return false;
    if ((b->flags & 2) && !vint(h.data(), h.size(), &b->p, &b->dataSize)) return false;
    if (b->dataSize > static_cast<uint64_t>(INT64_MAX - bodyAt) - headerSize) return false;
    b->next = bodyAt + static_cast<int64_t>(headerSize + b->dataSize);
    return true;
}

int64_t pastSignature5(const FileSource& file, int64_t pos) {
    uint8_t sig[8];
    return file.readExact(pos, sig, 8) && std::memcmp(sig, kSig5, 8) == 0 ? pos + 8 : pos;
}

void enrich5(const FileSource& file, int64_t pos, TArcEntry* e) {
    pos = pastSignature5(file, pos);
    for (int i = 0; i < kMaxBlocks; ++i) {
        Block5 b;
        if (!readBlock5(file, pos, &b)) return;
        if (b.type != 2) {
            pos = b.next;
            continue;
        }
        const std::vector<uint8_t>& h = b.h;
        size_t p = b.p;
        const uint64_t flags = b.flags, extraSize = b.extraSize, dataSize = b.dataSize;
        uint64_t fileFlags = 0, unpacked = 0, attr = 0, compression = 0, host = 0;
        if (!vint(h.data(), h.size(), &p, &fileFlags) || !vint(h.data(), h.size(), &p, &unpacked) ||
            !vint(h.data(), h.size(), &p, &attr))
            return;
        if (fileFlags & 2) p += 4;  // modification time
        uint32_t crc = 0;
        const bool hasCrc = fileFlags & 4;
        if (hasCrc) {
            if (p + 4 > h.size()) return;
            crc = loadLe32(h.data() + p);
            p += 4;
        }
        uint64_t nameLen = 0;
        if (!vint(h.data(), h.size(), &p, &compression) || !vint(h.data(), h.size(), &p, &host) ||
            !vint(h.data(), h.size(), &p, &nameLen) || p + nameLen > h.size())
            return;
        const std::string stored(reinterpret_cast<const char*>(h.data() + p), static_cast<size_t>(nameLen));
        if (!sameEntry(stored, (fileFlags & 1) ? 0 : unpacked, *e)) return;
        e->CRC = crc;
        e->CrcIsDataCrc32 = hasCrc && !(flags & 0x18);  // not split over volumes
        e->PackedSize = dataSize;
        e->MethodCode = static_cast<uint16_t>((compression >> 7) & 7);
        e->MethodName = e->MethodCode == 0 ? "Stored" : "m" + std::to_string(e->MethodCode);
        // An encryption record (type 1) in the extra area marks the data as encrypted.
        if (extraSize && extraSize <= h.size()) {
            size_t x = h.size() - static_cast<size_t>(extraSize);
            while (x < h.size()) {
                uint64_t recSize = 0, recType = 0;
                size_t start = x;
                if (!vint(h.data(), h.size(), &x, &recSize)) break;
                const size_t recEnd = x + static_cast<size_t>(recSize);
                if (!vint(h.data(), h.size(), &x, &recType)) break;
                if (recType == 1) e->Encrypted = true;
                if (recEnd <= start || recEnd > h.size()) break;
                x = recEnd;
            }
        }
        applyHost(kHostDos, static_cast<uint32_t>(attr), host == 1, e);
        return;
    }
}

void enrich(const FileSource& file, int64_t, int64_t pos, TArcEntry* e) { enrich5(file, pos, e); }

void enable(struct archive* a, TArcType) { archive_read_support_format_rar5(a); }

// Whether the last volume of a RAR 5 set ends saying that another follows (the first flag of its
// end-of-archive block). False for a set whose headers are encrypted: nothing can be told then.
bool goesOn5(const FileSource& file, int64_t start) {
    const int64_t end = file.size();
    for (int64_t pos = pastSignature5(file, start); pos < end;) {
        Block5 b;
        if (!readBlock5(file, pos, &b) || b.type == 4) return false;
        if (b.type == 5) {
            uint64_t endFlags = 0;
            return vint(b.h.data(), b.h.size(), &b.p, &endFlags) && (endFlags & 1);
        }
        pos = b.next;
    }
    return false;
}

// The volumes of the set src opens: those beside it, then each one missing asked for.
std::vector<std::string> volumes5(const ReaderSource& src, ReadError* err) {
    std::vector<std::string> parts = RarVolumes(src.path);
    FileSource file;
    WalkVolumeSet(
        &file, &parts, [&](int n) { return RarVolumeName(src.path, n); }, src.onNextVolume,
        [&] {
            const int last = file.partCount() - 1;
            return goesOn5(file, last == 0 ? std::max<int64_t>(0, src.startOffset) : file.partStart(last));
        },
        err);
    return parts;
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    // The signature at the archive's start tells the generation; later headers carry none.
    FileSource file;
    uint8_t probe[8] = {};
    if (file.open(src.path) && file.readExact(std::max<int64_t>(0, src.startOffset), probe, 8) &&
        std::memcmp(probe, kSig5, 8) == 0)
        return OpenLibarchiveReader(src, {.enable = enable, .enrich = enrich, .volumes = volumes5}, err);
    return OpenRar4Reader(src, err);
}

}  // namespace

const FormatHandler kRarHandler = {.name = "rar",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .packedSizes = true},
                                  .openReader = open,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
