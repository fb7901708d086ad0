// Locating the end record, the zip64 end record and the central directory, then checking every
// entry's local header, so that an update copies exactly the bytes each entry owns.
#include "engine/formats/zip/zip_update_directory.h"

#include "engine/formats/zip/zip_directory.h"

#include <algorithm>
#include <unistd.h>

#include "common/name_encoding.h"
#include "common/text_encoding.h"
#include "common/byte_order.h"

namespace norvane::engine::zip {
namespace {

constexpr uint64_t kMaxCommentSize = 0xFFFF;

bool readAt(int fd, uint64_t offset, size_t size, std::string* out) {
    out->resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out->data() + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Replaces the 0xFFFFFFFF fields of a record with the values of its zip64 extra field.
bool applyZip64(CentralRecord* r, const std::string& extra, bool diskMarked) {
    const bool needU = r->uncompressedSize == kMax32;
    const bool needC = r->compressedSize == kMax32;
    const bool needO = r->localHeaderOffset == kMax32;
    if (!needU && !needC && !needO && !diskMarked) return true;
    std::string data;
    if (!findExtraField(extra, kExtraZip64, &data)) return false;
    size_t at = 0;
    auto take = [&](uint64_t* v) {
        if (at + 8 > data.size()) return false;
        *v = loadLe64(bytes(data) + at);
        at += 8;
        return true;
    };
    return (!needU || take(&r->uncompressedSize)) && (!needC || take(&r->compressedSize)) &&
           (!needO || take(&r->localHeaderOffset));
}

struct EndInfo {
    uint64_t count = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    uint64_t directoryEnd = 0;  // where the directory really ends (zip64 end record or end record)
};

bool findEnd(int fd, uint64_t fileSize, StoredArchive* archive, EndInfo* end,
             WriteFailure* failure, const std::string& name) {
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kMaxCommentSize + kEndSize);
    std::string tail;
    if (!readAt(fd, fileSize - tailSize, static_cast<size_t>(tailSize), &tail)) {
        failure->set(errReadingFile, name);
        return false;
    }
    size_t at = std::string::npos;
    for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
        if (loadLe32(bytes(tail) + i) != kEndSignature) continue;
        const size_t commentSize = loadLe16(bytes(tail) + i + 20);
        if (i + kEndSize + commentSize <= tail.size()) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) {
        failure->set(errHeaderNotFound, name);
        return false;
    }
    const uint8_t* e = bytes(tail) + at;
    archive->endRecordOffset = fileSize - tailSize + at;
    archive->comment = tail.substr(at + kEndSize, loadLe16(e + 20));
    const bool classicSpans = loadLe16(e + 4) != 0 || loadLe16(e + 6) != 0;
    end->count = loadLe16(e + 10);
    end->directorySize = loadLe32(e + 12);
    end->directoryOffset = loadLe32(e + 16);
    end->directoryEnd = archive->endRecordOffset;

    const bool zip64 = end->count == kMax16 || end->directorySize == kMax32 ||
                       end->directoryOffset == kMax32;
    std::string locator;
    if (archive->endRecordOffset >= kZip64LocatorSize &&
        readAt(fd, archive->endRecordOffset - kZip64LocatorSize, kZip64LocatorSize, &locator) &&
        loadLe32(bytes(locator)) == kZip64LocatorSignature) {
        const uint64_t zip64End = loadLe64(bytes(locator) + 8);
        std::string rec;
        if (zip64End + kZip64EndSize > archive->endRecordOffset ||
            !readAt(fd, zip64End, kZip64EndSize, &rec) ||
            loadLe32(bytes(rec)) != kZip64EndSignature) {
            failure->set(errHeaderNotFound, name, "zip64 end record");
            return false;
        }
        if (loadLe32(bytes(rec) + 16) != 0 || loadLe32(bytes(rec) + 20) != 0) {
            failure->set(errUnsupportedArcType, name, "spanned archive");
            return false;
        }
        end->count = loadLe64(bytes(rec) + 32);
        end->directorySize = loadLe64(bytes(rec) + 40);
        end->directoryOffset = loadLe64(bytes(rec) + 48);
        end->directoryEnd = zip64End;
    } else if (zip64) {
        failure->set(errHeaderNotFound, name, "zip64 end record");
        return false;
    } else if (classicSpans) {  // with a zip64 end record, its disk numbers are the ones that count
        failure->set(errUnsupportedArcType, name, "spanned archive");
        return false;
    }
    return true;
}

}  // namespace

namespace {

std::string unicodePathOf(const CentralRecord& record) {
    const std::string name = UnicodePathField(reinterpret_cast<const uint8_t*>(record.extra.data()),
                                              record.extra.size(), record.name);
    return isValidUtf8(name) ? name : std::string();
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
    if (fileSize < kEndSize) {
        failure->set(errHeaderNotFound, name);
        return false;
    }
    EndInfo end;
    if (!findEnd(fd, fileSize, archive, &end, failure, name)) return false;

    // Data before the archive (a stub) shifts every recorded offset by the same amount.
    if (end.directorySize > end.directoryEnd) {
        failure->set(errHeaderNotFound, name, "central directory");
        return false;
    }
    const uint64_t directoryStart = end.directoryEnd - end.directorySize;
    if (directoryStart < end.directoryOffset) {
        failure->set(errHeaderNotFound, name, "central directory");
        return false;
    }
    const uint64_t shift = directoryStart - end.directoryOffset;
    if (end.count > end.directorySize / kCentralHeaderSize) {
        failure->set(errHeaderNotFound, name, "central directory");
        return false;
    }
    std::string dir;
    if (!readAt(fd, directoryStart, static_cast<size_t>(end.directorySize), &dir)) {
        failure->set(errReadingFile, name);
        return false;
    }

    size_t at = 0;
    archive->prefixSize = directoryStart;
    archive->entries.reserve(static_cast<size_t>(end.count));
    for (uint64_t i = 0; i < end.count; ++i) {
        if (at + kCentralHeaderSize > dir.size() || loadLe32(bytes(dir) + at) != kCentralSignature) {
            failure->set(errHeaderNotFound, name, "central directory");
            return false;
        }
        const uint8_t* c = bytes(dir) + at;
        const size_t nameSize = loadLe16(c + 28), extraSize = loadLe16(c + 30),
                     commentSize = loadLe16(c + 32);
        if (at + kCentralHeaderSize + nameSize + extraSize + commentSize > dir.size()) {
            failure->set(errHeaderNotFound, name, "central directory");
            return false;
        }
        StoredEntry entry;
        CentralRecord& r = entry.central;
        r.versionMadeBy = loadLe16(c + 4);
        r.versionNeeded = loadLe16(c + 6);
        r.flags = loadLe16(c + 8);
        r.method = loadLe16(c + 10);
        r.dosDateTime = loadLe32(c + 12);
        r.crc = loadLe32(c + 16);
        r.compressedSize = loadLe32(c + 20);
        r.uncompressedSize = loadLe32(c + 24);
        const uint16_t disk = loadLe16(c + 34);
        r.internalAttributes = loadLe16(c + 36);
        r.externalAttributes = loadLe32(c + 38);
        r.localHeaderOffset = loadLe32(c + 42);
        r.name = dir.substr(at + kCentralHeaderSize, nameSize);
        const std::string extra = dir.substr(at + kCentralHeaderSize + nameSize, extraSize);
        r.comment = dir.substr(at + kCentralHeaderSize + nameSize + extraSize, commentSize);
        at += kCentralHeaderSize + nameSize + extraSize + commentSize;
        if (!applyZip64(&r, extra, disk == kMax16) || (disk != 0 && disk != kMax16)) {
            failure->set(errHeaderNotFound, name, r.name);
            return false;
        }
        r.extra = withoutExtraField(extra, kExtraZip64);

        // The local header says how long its own name and extra field are.
        const uint64_t local = r.localHeaderOffset + shift;
        if (r.compressedSize > directoryStart || local > directoryStart) {
            failure->set(errInconsistentLocalHeader, shownName(r));
            return false;
        }
        std::string lh;
        if (local + kLocalHeaderSize > directoryStart || !readAt(fd, local, kLocalHeaderSize, &lh) ||
            loadLe32(bytes(lh)) != kLocalHeaderSignature) {
            failure->set(errInconsistentLocalHeader, shownName(r));
            return false;
        }
        const uint64_t localNameSize = loadLe16(bytes(lh) + 26), localExtraSize = loadLe16(bytes(lh) + 28);
        uint64_t endOfEntry = local + kLocalHeaderSize + localNameSize + localExtraSize + r.compressedSize;
        if (r.flags & kFlagDataDescriptor) {
            std::string sig;
            if (endOfEntry + 4 <= directoryStart && readAt(fd, endOfEntry, 4, &sig) &&
                loadLe32(bytes(sig)) == kDataDescriptorSignature)
                endOfEntry += 4;
            std::string localExtra;
            readAt(fd, local + kLocalHeaderSize + localNameSize, static_cast<size_t>(localExtraSize),
                   &localExtra);
            const bool zip64Sizes = findExtraField(localExtra, kExtraZip64, nullptr);
            endOfEntry += zip64Sizes ? 20 : 12;
        }
        if (endOfEntry > directoryStart || endOfEntry < local) {
            failure->set(errInconsistentLocalHeader, shownName(r));
            return false;
        }
        entry.rawSize = endOfEntry - local;
        r.localHeaderOffset = local;
        archive->prefixSize = std::min(archive->prefixSize, local);
        archive->entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace norvane::engine::zip
