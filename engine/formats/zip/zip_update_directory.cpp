// The updater's reading of an existing archive: the shared parser for the end record, the zip64
// end record and the central directory (engine/detect/zip_structure.h), then every entry's local
// header, so that an update copies exactly the bytes each entry owns - and refuses an archive whose
// entries do not own their bytes (names that disagree, ranges that overlap) rather than copy it.
#include "engine/formats/zip/zip_update_directory.h"

#include <algorithm>
#include <numeric>
#include <unistd.h>

#include "common/name_encoding.h"
#include "common/byte_order.h"
#include "common/text_encoding.h"
#include "engine/detect/zip_structure.h"

namespace norvane::engine::zip {
namespace {

constexpr int64_t kEndSearch = 0xFFFF + kEndSize;

// The archive's descriptor as the shared parser reads it.
class DescriptorBytes : public detect::ZipBytes {
public:
    DescriptorBytes(int fd, uint64_t size) : fd_(fd), size_(static_cast<int64_t>(size)) {}
    int64_t size() const override { return size_; }
    bool read(int64_t offset, void* out, size_t n) const override {
        auto* p = static_cast<char*>(out);
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    int64_t size_;
};

CentralRecord recordOf(const detect::ZipCentralEntry& e) {
    CentralRecord r;
    r.versionMadeBy = e.versionMadeBy;
    r.versionNeeded = e.versionNeeded;
    r.flags = e.flags;
    r.method = e.method;
    r.dosDateTime = e.dosTime;
    r.crc = e.crc;
    r.compressedSize = e.packedSize;
    r.uncompressedSize = e.unpackedSize;
    r.internalAttributes = e.internalAttr;
    r.externalAttributes = e.externalAttr;
    r.localHeaderOffset = static_cast<uint64_t>(e.localOffset);
    r.name = e.rawName;
    r.extra = withoutExtraField(e.extra, kExtraZip64);
    r.comment = e.comment;
    return r;
}

// The UTF-8 name of a Unicode path field that belongs to the stored name; empty when there is none.
std::string unicodePathOf(const CentralRecord& record) {
    detect::ZipCentralEntry e;
    e.rawName = record.name;
    detect::ParseZipExtraFields(reinterpret_cast<const uint8_t*>(record.extra.data()), record.extra.size(), false, &e);
    return isValidUtf8(e.unicodeName) ? e.unicodeName : std::string();
}

}  // namespace

std::string shownName(const CentralRecord& record, const std::string& encoding) {
    if (record.flags & kFlagUtf8) return archiveNameToUtf8(record.name);
    std::string unicode = unicodePathOf(record);
    return unicode.empty() ? DecodeStoredName(record.name, encoding) : unicode;
}

bool nameInCodePage(const CentralRecord& record) {
    return !(record.flags & kFlagUtf8) && !isValidUtf8(record.name) && unicodePathOf(record).empty();
}

bool readStoredArchive(int fd, uint64_t fileSize, StoredArchive* archive, WriteFailure* failure) {
    const std::string name;  // the archive itself: the caller names it
    *archive = StoredArchive{};
    if (fileSize == 0) return true;  // an empty file becomes a new archive
    archive->empty = false;
    const DescriptorBytes bytes(fd, fileSize);
    detect::ZipEnd end;
    if (!detect::FindZipEnd(bytes, 0, kEndSearch, true, &end)) {
        failure->set(errHeaderNotFound, name);
        return false;
    }
    archive->endRecordOffset = static_cast<uint64_t>(end.position);
    archive->comment = end.comment;
    if ((end.zip64Named || end.needsZip64) && end.zip64Position < 0) {
        failure->set(errHeaderNotFound, name, "zip64 end record");
        return false;
    }
    if (end.spanned()) {
        failure->set(errUnsupportedArcType, name, "spanned archive");
        return false;
    }
    // Data before the archive (a stub) shifts every recorded offset by the same amount.
    detect::ZipDirectoryPlace place;
    std::vector<detect::ZipCentralEntry> central;
    if (!detect::LocateZipDirectory(bytes, end, &place) || end.entryCount > end.directorySize / kCentralHeaderSize ||
        !detect::ReadZipCentralRecords(bytes, end, place, &central) || central.size() != end.entryCount) {
        failure->set(errHeaderNotFound, name, "central directory");
        return false;
    }

    const uint64_t directoryStart = static_cast<uint64_t>(place.at);
    archive->prefixSize = directoryStart;
    archive->entries.reserve(central.size());
    for (const detect::ZipCentralEntry& e : central) {
        StoredEntry entry;
        entry.central = recordOf(e);
        const CentralRecord& r = entry.central;
        if (e.zip64Missing || e.diskStart != 0) {
            failure->set(errHeaderNotFound, name, r.name);
            return false;
        }
        // The local header says how long its own name and extra field are, and must carry the
        // name the central directory gives.
        const uint64_t local = static_cast<uint64_t>(e.localOffset);
        detect::ZipLocalHeader lh;
        if (r.compressedSize > directoryStart || local + kLocalHeaderSize > directoryStart ||
            !detect::ReadZipLocalHeader(bytes, e.localOffset, &lh) || lh.rawName != e.rawName) {
            failure->set(errInconsistentLocalHeader, shownName(r));
            return false;
        }
        uint64_t endOfEntry = static_cast<uint64_t>(lh.dataAt) + r.compressedSize;
        if (lh.flags & kFlagDataDescriptor) {  // the local header says whether one follows the data
            uint8_t sig[4];
            if (endOfEntry + 4 <= directoryStart && bytes.read(static_cast<int64_t>(endOfEntry), sig, 4) &&
                loadLe32(sig) == kDataDescriptorSignature)
                endOfEntry += 4;
            endOfEntry += findExtraField(lh.extra, kExtraZip64, nullptr) ? 20 : 12;
        }
        if (endOfEntry > directoryStart || endOfEntry < local) {
            failure->set(errInconsistentLocalHeader, shownName(r));
            return false;
        }
        entry.rawSize = endOfEntry - local;
        archive->prefixSize = std::min(archive->prefixSize, local);
        archive->entries.push_back(std::move(entry));
    }

    // Each entry owns its bytes: copying entries that share them would multiply them.
    std::vector<size_t> order(archive->entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto& entries = archive->entries;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return entries[a].central.localHeaderOffset < entries[b].central.localHeaderOffset;
    });
    for (size_t k = 1; k < order.size(); ++k) {
        const StoredEntry& before = entries[order[k - 1]];
        if (before.central.localHeaderOffset + before.rawSize > entries[order[k]].central.localHeaderOffset) {
            failure->set(errInconsistentLocalHeader, shownName(entries[order[k]].central), "overlaps another entry");
            return false;
        }
    }
    return true;
}

}  // namespace norvane::engine::zip
