// The ZIP records the writer produces (PKWARE application note): signatures, flags, extra-field
// ids, the central directory record and the end of the archive, with zip64 fields added exactly
// when a size, an offset or the entry count does not fit the classic fields.
#pragma once

#include <cstdint>
#include <string>

namespace norvane::engine::zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kMethodStore = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraTimestamp = 0x5455;
constexpr uint16_t kExtraAes = 0x9901;

constexpr uint16_t kVersionDefault = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionAes = 51;
constexpr uint16_t kVersionMadeByUnix = (3 << 8) | 63;

constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFF;

// One central directory record. `extra` never holds a zip64 field: serializeCentral makes the
// one the values need.
struct CentralRecord {
    uint16_t versionMadeBy = kVersionMadeByUnix;
    uint16_t versionNeeded = kVersionDefault;
    uint16_t flags = 0;
    uint16_t method = kMethodStore;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::string name;
    std::string extra;
    std::string comment;
};

std::string serializeCentral(const CentralRecord& record);

// The end of the archive after a central directory of `count` records: the zip64 end record and
// its locator when needed, then the classic end record with the archive comment (at most 65535
// bytes; longer comments are cut by the caller).
std::string serializeEnd(uint64_t count, uint64_t directoryOffset, uint64_t directorySize,
                         const std::string& comment);

// Extra-field blocks: (id, size, data) triples.
bool findExtraField(const std::string& extra, uint16_t id, std::string* data);
std::string withoutExtraField(const std::string& extra, uint16_t id);
std::string extraField(uint16_t id, const std::string& data);

}  // namespace norvane::engine::zip
