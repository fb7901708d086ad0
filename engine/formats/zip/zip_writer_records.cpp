// Serialising the central directory and the end records.
#include "engine/formats/zip/zip_writer_records.h"

#include <algorithm>

#include "common/byte_order.h"

namespace norvane::engine::zip {

// The data length is stored in 16 bits, so only data under 65,536 bytes keeps its full length.
std::string extraField(uint16_t id, const std::string& data) {
    std::string out;
    appendLe16(out, id);
    appendLe16(out, static_cast<uint16_t>(data.size()));
    return out + data;
}

// Walks the id and size records in order and returns the first field with a matching id. A record
// whose size runs past the end stops the walk with false, even if a matching id would follow. data
// may be null when only presence matters.
bool findExtraField(const std::string& extra, uint16_t id, std::string* data) {
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const uint16_t fieldId = loadLe16(p + at);
        const size_t size = loadLe16(p + at + 2);
        if (at + 4 + size > extra.size()) return false;
        if (fieldId == id) {
            if (data) *data = extra.substr(at + 4, size);
            return true;
        }
        at += 4 + size;
    }
    return false;
}

// Copies every field except those with the given id; this strips an old zip64 field so
// serializeCentral can write a new one.
std::string withoutExtraField(const std::string& extra, uint16_t id) {
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
    std::string out;
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const size_t size = loadLe16(p + at + 2);
        if (at + 4 + size > extra.size()) break;  // a damaged tail is dropped
        if (loadLe16(p + at) != id) out.append(extra, at, 4 + size);
        at += 4 + size;
    }
    return out;
}

// Only values at or above kMax32 go into the zip64 data, always in the order uncompressed,
// compressed, offset. A 5 GiB compressed size with small other values gives 8 bytes holding just
// that size, with kMax32 in its 32-bit field.
std::string serializeCentral(const CentralRecord& r) {
    std::string zip64;
    const bool bigUncompressed = r.uncompressedSize >= kMax32;
    const bool bigCompressed = r.compressedSize >= kMax32;
    const bool bigOffset = r.localHeaderOffset >= kMax32;
    if (bigUncompressed) appendLe64(zip64, r.uncompressedSize);
    if (bigCompressed) appendLe64(zip64, r.compressedSize);
    if (bigOffset) appendLe64(zip64, r.localHeaderOffset);
    std::string extra = zip64.empty() ? r.extra : extraField(kExtraZip64, zip64) + r.extra;
    // If the combined extra no longer fits its 16-bit length, the other fields are dropped and
    // only the zip64 field, if any, is kept.
    if (extra.size() > kMax16) extra = zip64.empty() ? std::string() : extraField(kExtraZip64, zip64);

    std::string out;
    appendLe32(out, kCentralSignature);
    appendLe16(out, r.versionMadeBy);
    // Whenever zip64 values are present, the version needed is raised to at least kVersionZip64.
    appendLe16(out, zip64.empty() ? r.versionNeeded
                                  : std::max<uint16_t>(r.versionNeeded, kVersionZip64));
    appendLe16(out, r.flags);
    appendLe16(out, r.method);
    appendLe32(out, r.dosDateTime);
    appendLe32(out, r.crc);
    appendLe32(out, bigCompressed ? kMax32 : static_cast<uint32_t>(r.compressedSize));
    appendLe32(out, bigUncompressed ? kMax32 : static_cast<uint32_t>(r.uncompressedSize));
    appendLe16(out, static_cast<uint16_t>(r.name.size()));
    appendLe16(out, static_cast<uint16_t>(extra.size()));
    appendLe16(out, static_cast<uint16_t>(r.comment.size()));
    appendLe16(out, 0);  // disk number start
    appendLe16(out, r.internalAttributes);
    appendLe32(out, r.externalAttributes);
    appendLe32(out, bigOffset ? kMax32 : static_cast<uint32_t>(r.localHeaderOffset));
    return out + r.name + extra + r.comment;
}

// The zip64 end record is placed right after the central directory, which is where finish writes
// this output. The locator and the classic end record follow it.
std::string serializeEnd(uint64_t count, uint64_t directoryOffset, uint64_t directorySize,
                         const std::string& comment) {
    const bool zip64 = count >= kMax16 || directoryOffset >= kMax32 || directorySize >= kMax32;
    std::string out;
    if (zip64) {
        const uint64_t zip64EndOffset = directoryOffset + directorySize;
        appendLe32(out, kZip64EndSignature);
        // The size field counts the record without its first 12 bytes (the signature and the size
        // field itself).
        appendLe64(out, kZip64EndSize - 12);
        appendLe16(out, kVersionMadeByUnix);
        appendLe16(out, kVersionZip64);
        appendLe32(out, 0);  // this disk
        appendLe32(out, 0);  // disk with the central directory
        appendLe64(out, count);
        appendLe64(out, count);
        appendLe64(out, directorySize);
        appendLe64(out, directoryOffset);
        appendLe32(out, kZip64LocatorSignature);
        appendLe32(out, 0);
        appendLe64(out, zip64EndOffset);
        appendLe32(out, 1);  // total disks
    }
    // A count too large for 16 bits is written as kMax16 in both count fields, and the exact count
    // is left to the zip64 end record.
    const uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
    appendLe32(out, kEndSignature);
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, count16);
    appendLe16(out, count16);
    appendLe32(out, directorySize >= kMax32 ? kMax32 : static_cast<uint32_t>(directorySize));
    appendLe32(out, directoryOffset >= kMax32 ? kMax32 : static_cast<uint32_t>(directoryOffset));
    appendLe16(out, static_cast<uint16_t>(comment.size()));
    return out + comment;
}

}  // namespace norvane::engine::zip
