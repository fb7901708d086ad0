// The Vqz container's blocks: sizes, type bytes, the little-endian fields of each header and the
// 16-bit header check. Every other module builds and reads blocks only through here.
#pragma once

#include "common/byte_order.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace norvane::vqz {

inline constexpr size_t kMainHeaderSize = 22;
inline constexpr size_t kCommentBlockSize = 12;
inline constexpr size_t kFileHeaderSize = 34;
inline constexpr size_t kFolderHeaderSize = 13;
inline constexpr size_t kEndBlockSize = 7;

inline constexpr uint8_t kTypeMain = 0x21;
inline constexpr uint8_t kTypeFile = 0x22;
inline constexpr uint8_t kTypeFolder = 0x23;
inline constexpr uint8_t kTypeEnd = 0x24;
inline constexpr uint8_t kTypeComment = 0x25;

// Bit 2 of a header's flags: a comment block follows (the archive's, or an entry's after its name).
inline constexpr uint16_t kFlagComment = 4;

inline constexpr std::string_view kMagic = "-ICF-";

// Sizes and offsets are 32-bit signed in the records: archives and files stay below 2 GiB.
inline constexpr int64_t kMaxArchiveBytes = 0x7FFFFFFF;
// Names fit a 272-byte record field with their NUL; comments fit the block's 16-bit size.
inline constexpr size_t kMaxNameBytes = 271;
inline constexpr size_t kMaxCommentBytes = 65523;


// The check of a block: CRC-16 over its fixed part with the check field (bytes 0-1) taken as 0,
// continued over the name for file and folder headers.
uint16_t blockCheck(const uint8_t* fixed, size_t size, std::string_view name = {});
// Computes the check and stores it in bytes 0-1.
void sealBlock(uint8_t* fixed, size_t size, std::string_view name = {});
inline bool blockCheckMatches(const uint8_t* fixed, size_t size, std::string_view name = {}) {
    return loadLe16(fixed) == blockCheck(fixed, size, name);
}

// Main header fields that readers look at.
inline bool hasMagic(const uint8_t* main) { return std::string_view(reinterpret_cast<const char*>(main) + 2, 5) == kMagic; }
inline uint16_t mainFlags(const uint8_t* main) { return loadLe16(main + 10); }
inline uint8_t mainMark7(const uint8_t* main) { return main[7]; }

// A new main header (no comment), sealed.
std::array<uint8_t, kMainHeaderSize> makeMainHeader();
// The main header with bit 2 of its flags set or cleared and its check recomputed; the other
// bytes stay as they were.
std::array<uint8_t, kMainHeaderSize> withCommentFlag(const uint8_t* main, bool hasComment);

// Comment block, followed in the file by textLength bytes of text the check does not cover.
std::array<uint8_t, kCommentBlockSize> makeCommentBlock(uint16_t textLength);
inline uint16_t commentTextLength(const uint8_t* block) { return loadLe16(block + 8); }

struct FileHeaderFields {
    uint8_t method = 0;
    uint8_t level = 0;  // 0: the data is the file's bytes unchanged
    uint32_t dateTime = 0;
    uint32_t crc = 0;
    uint32_t packedSize = 0;
    uint32_t originalSize = 0;
    uint16_t nameLength = 0;
    uint32_t attributes = 0;
    uint16_t flags = 0;
    uint8_t mark5 = 2;
    uint8_t mark7 = 3;
};

// A sealed file header for name (nameLength is taken from name).
std::array<uint8_t, kFileHeaderSize> makeFileHeader(const FileHeaderFields& fields, std::string_view name);
FileHeaderFields parseFileHeader(const uint8_t* header);

struct FolderHeaderFields {
    uint16_t flags = 0;
    uint16_t nameLength = 0;
    uint32_t attributes = 0;
};

std::array<uint8_t, kFolderHeaderSize> makeFolderHeader(uint32_t attributes, std::string_view name);
FolderHeaderFields parseFolderHeader(const uint8_t* header);

std::array<uint8_t, kEndBlockSize> makeEndBlock();

}  // namespace norvane::vqz
