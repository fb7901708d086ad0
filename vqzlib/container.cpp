// Byte layout of the Vqz blocks. Writers fill a header with its check at 0, seal it over the
// header and the name, then write header, name and data in that order.
#include "vqzlib/container.h"

#include "common/crc.h"

namespace norvane::vqz {

// Feeds two zero bytes in place of bytes 0-1, so the stored check never affects the result and the
// same function serves both sealing and verifying; size must be at least 2.
uint16_t blockCheck(const uint8_t* fixed, size_t size, std::string_view name) {
    static const uint8_t zero[2] = {0, 0};
    Crc16 crc;
    crc.update(zero, 2);
    crc.update(fixed + 2, size - 2);
    crc.update(name.data(), name.size());
    return crc.value();
}

// Must run after every other field is filled, since any byte changed later no longer matches the
// stored check.
void sealBlock(uint8_t* fixed, size_t size, std::string_view name) {
    storeLe16(fixed, blockCheck(fixed, size, name));
}

// Flags at bytes 10-11 stay 0, so a new archive has no comment block.
std::array<uint8_t, kMainHeaderSize> makeMainHeader() {
    std::array<uint8_t, kMainHeaderSize> h{};
    for (size_t i = 0; i < kMagic.size(); ++i) h[2 + i] = static_cast<uint8_t>(kMagic[i]);
    h[7] = 3;  // mark7
    h[8] = 3;  // mark8
    h[9] = kTypeMain;
    storeLe16(h.data() + 12, kMainHeaderSize);
    sealBlock(h.data(), h.size());
    return h;
}

// The flags are covered by the check, so the header is sealed again; for example flags 0x0004 with
// hasComment false become 0x0000.
std::array<uint8_t, kMainHeaderSize> withCommentFlag(const uint8_t* main, bool hasComment) {
    std::array<uint8_t, kMainHeaderSize> h{};
    for (size_t i = 0; i < h.size(); ++i) h[i] = main[i];
    uint16_t flags = mainFlags(main);
    flags = hasComment ? static_cast<uint16_t>(flags | kFlagComment) : static_cast<uint16_t>(flags & ~kFlagComment);
    storeLe16(h.data() + 10, flags);
    sealBlock(h.data(), h.size());
    return h;
}

// The size at byte 5 counts the text too: a 100-byte text gives 112, and the largest comment,
// 65523 bytes, gives exactly 65535.
std::array<uint8_t, kCommentBlockSize> makeCommentBlock(uint16_t textLength) {
    std::array<uint8_t, kCommentBlockSize> b{};
    b[2] = kTypeComment;
    storeLe16(b.data() + 5, static_cast<uint16_t>(kCommentBlockSize + textLength));
    b[7] = 3;  // mark7
    storeLe16(b.data() + 8, textLength);
    storeLe16(b.data() + 10, textLength);
    sealBlock(b.data(), b.size());
    return b;
}

// The size at byte 3 includes the name, for example 34 + 10 = 44 for a 10-byte name; the name also
// enters the check.
std::array<uint8_t, kFileHeaderSize> makeFileHeader(const FileHeaderFields& f, std::string_view name) {
    std::array<uint8_t, kFileHeaderSize> h{};
    h[2] = kTypeFile;
    storeLe16(h.data() + 3, static_cast<uint16_t>(kFileHeaderSize + name.size()));
    h[5] = f.mark5;
    h[6] = 3;  // mark6
    h[7] = f.mark7;
    storeLe16(h.data() + 8, f.flags);
    h[10] = f.method;
    h[11] = f.level;
    storeLe32(h.data() + 12, f.dateTime);
    storeLe32(h.data() + 16, f.crc);
    storeLe32(h.data() + 20, f.packedSize);
    storeLe32(h.data() + 24, f.originalSize);
    storeLe16(h.data() + 28, static_cast<uint16_t>(name.size()));
    storeLe32(h.data() + 30, f.attributes);
    sealBlock(h.data(), h.size(), name);
    return h;
}

// Reads the same offsets makeFileHeader writes but does not test the check or the type byte; byte
// 6 is not read.
FileHeaderFields parseFileHeader(const uint8_t* h) {
    FileHeaderFields f;
    f.mark5 = h[5];
    f.mark7 = h[7];
    f.flags = loadLe16(h + 8);
    f.method = h[10];
    f.level = h[11];
    f.dateTime = loadLe32(h + 12);
    f.crc = loadLe32(h + 16);
    f.packedSize = loadLe32(h + 20);
    f.originalSize = loadLe32(h + 24);
    f.nameLength = loadLe16(h + 28);
    f.attributes = loadLe32(h + 30);
    return f;
}

// Flags at bytes 5-6 stay 0; the size at byte 3 is 13 plus the name's length.
std::array<uint8_t, kFolderHeaderSize> makeFolderHeader(uint32_t attributes, std::string_view name) {
    std::array<uint8_t, kFolderHeaderSize> h{};
    h[2] = kTypeFolder;
    storeLe16(h.data() + 3, static_cast<uint16_t>(kFolderHeaderSize + name.size()));
    storeLe16(h.data() + 7, static_cast<uint16_t>(name.size()));
    storeLe32(h.data() + 9, attributes);
    sealBlock(h.data(), h.size(), name);
    return h;
}

FolderHeaderFields parseFolderHeader(const uint8_t* h) {
    FolderHeaderFields f;
    f.flags = loadLe16(h + 5);
    f.nameLength = loadLe16(h + 7);
    f.attributes = loadLe32(h + 9);
    return f;
}

// The size field at byte 5 holds the block's own 7 bytes.
std::array<uint8_t, kEndBlockSize> makeEndBlock() {
    std::array<uint8_t, kEndBlockSize> b{};
    b[2] = kTypeEnd;
    storeLe16(b.data() + 5, kEndBlockSize);
    sealBlock(b.data(), b.size());
    return b;
}

}  // namespace norvane::vqz
