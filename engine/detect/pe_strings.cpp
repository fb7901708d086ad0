// PE header and resource-directory walk. The resource tree has three fixed levels (type, name,
// language), so the walk is three lookups and cannot loop whatever the offsets say.
#include "engine/detect/pe_strings.h"

#include <vector>

namespace norvane::detect {

namespace {

constexpr uint32_t kRtString = 6;
// The high bit of an entry's data word marks a subdirectory; with it cleared, the rest is an
// offset from the resource root.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr int kMaxSections = 96;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kStringsPerBlock = 16;

}  // namespace

// Each header is checked before the next position is taken from it: DOS header, PE signature with
// COFF header, optional header, resource directory, then the section table. Any failed check
// returns early and leaves resourceRoot_ at -1, so every later lookup fails.
PeStringResources::PeStringResources(FileReader& file) : file_(file) {
    std::vector<uint8_t> dos = file_.readAt(0, 64);
    if (dos.size() < 64 || dos[0] != 'M' || dos[1] != 'Z') return;
    // The value at 0x3C is read as unsigned 32-bit, so peAt is never negative; a position past the
    // file gives a short read, which the next check rejects.
    const int64_t peAt = loadLe32(dos.data() + 0x3C);
    std::vector<uint8_t> coff = file_.readAt(peAt, 24);
    if (coff.size() < 24 || coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0)
        return;
    const int sections = loadLe16(coff.data() + 6);
    const uint16_t optionalSize = loadLe16(coff.data() + 20);
    const int64_t optionalAt = peAt + 24;
    std::vector<uint8_t> opt = file_.readAt(optionalAt, optionalSize);
    if (opt.size() < optionalSize || optionalSize < 2) return;

    // PE32 and PE32+ differ in where the data directories begin.
    size_t countAt, dirsAt;
    switch (loadLe16(opt.data())) {
        case 0x10B: countAt = 92; dirsAt = 96; break;
        case 0x20B: countAt = 108; dirsAt = 112; break;
        default: return;
    }
    // The resource table is data directory 2, and each directory is 8 bytes of address and size,
    // so for PE32 it sits at 96 + 16 = 112.
    const size_t resourceDirAt = dirsAt + 2 * 8;
    // The directory count must reach 3 for entry 2 to exist; with a count of 2 the table ends
    // before the resources.
    if (opt.size() < resourceDirAt + 8 || loadLe32(opt.data() + countAt) < 3) return;
    const uint32_t resourceRva = loadLe32(opt.data() + resourceDirAt);
    resourceSize_ = loadLe32(opt.data() + resourceDirAt + 4);
    if (resourceRva == 0 || resourceSize_ < kDirectoryHeaderSize) return;

    sectionCount_ = sections < kMaxSections ? sections : kMaxSections;
    std::vector<uint8_t> table = file_.readAt(optionalAt + optionalSize,
                                              static_cast<size_t>(sectionCount_) * kSectionHeaderSize);
    // A truncated file returns fewer bytes, so the count is cut to the whole 40-byte headers
    // actually read: 96 declared sections with 100 bytes left become 2.
    sectionCount_ = static_cast<int>(table.size() / kSectionHeaderSize);
    for (int i = 0; i < sectionCount_; ++i) {
        const uint8_t* s = table.data() + static_cast<size_t>(i) * kSectionHeaderSize;
        sections_[i] = {loadLe32(s + 12), loadLe32(s + 16), loadLe32(s + 20)};
    }
    if (auto at = rvaToOffset(resourceRva, kDirectoryHeaderSize)) {
        resourceRoot_ = *at;
        // The section may hold less than the directory claims; never look past the file.
        int64_t inFile = file_.size() - resourceRoot_;
        // Every findEntry and data-entry offset is checked against resourceSize_, so clamping it
        // here keeps those reads inside the file.
        if (static_cast<int64_t>(resourceSize_) > inFile) resourceSize_ = static_cast<uint32_t>(inFile);
    }
}

// Takes the first section whose raw data holds all of [rva, rva + length). For example, a section
// at address 0x2000 with 0x400 raw bytes at file offset 0x600 maps rva 0x2010 with length 16 to
// 0x610.
std::optional<int64_t> PeStringResources::rvaToOffset(uint32_t rva, uint32_t length) const {
    for (int i = 0; i < sectionCount_; ++i) {
        const Section& s = sections_[i];
        if (rva < s.virtualAddress) continue;
        uint64_t into = rva - s.virtualAddress;
        if (into + length > s.rawSize) continue;
        int64_t offset = static_cast<int64_t>(s.rawOffset) + static_cast<int64_t>(into);
        // A section that holds the range but points past the file ends the search; later sections
        // are not tried.
        if (offset + static_cast<int64_t>(length) > file_.size()) return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

std::optional<uint32_t> PeStringResources::findEntry(uint32_t dirOffset, int32_t id) {
    if (static_cast<uint64_t>(dirOffset) + kDirectoryHeaderSize > resourceSize_) return std::nullopt;
    std::vector<uint8_t> head = file_.readAt(resourceRoot_ + dirOffset, kDirectoryHeaderSize);
    if (head.size() < kDirectoryHeaderSize) return std::nullopt;
    const uint32_t named = loadLe16(head.data() + 12);
    const uint32_t ids = loadLe16(head.data() + 14);
    // Named entries come first; numeric ids follow them.
    uint64_t entriesAt = static_cast<uint64_t>(dirOffset) + kDirectoryHeaderSize;
    // With id -1 the read starts at the first named entry, so the first entry is returned whatever
    // it holds; a numeric id searches only the id entries.
    uint64_t first = id < 0 ? 0 : named;
    uint64_t count = id < 0 ? named + ids : ids;
    if (count == 0) return std::nullopt;
    uint64_t begin = entriesAt + first * kDirectoryEntrySize;
    if (begin >= resourceSize_) return std::nullopt;
    // Count is cut to the entries that end inside resourceSize_: with 40 bytes left after begin,
    // at most 5 entries are read even if the header claims 1000.
    uint64_t fit = (resourceSize_ - begin) / kDirectoryEntrySize;
    if (count > fit) count = fit;
    std::vector<uint8_t> entries = file_.readAt(resourceRoot_ + static_cast<int64_t>(begin),
                                                static_cast<size_t>(count * kDirectoryEntrySize));
    for (size_t k = 0; k + kDirectoryEntrySize <= entries.size(); k += kDirectoryEntrySize) {
        if (id < 0 || loadLe32(entries.data() + k) == static_cast<uint32_t>(id))
            return loadLe32(entries.data() + k + 4);
    }
    return std::nullopt;
}

std::optional<std::u16string> PeStringResources::string(uint16_t id, size_t maxChars) {
    if (resourceRoot_ < 0) return std::nullopt;
    // Strings live in blocks of sixteen; block n holds ids 16(n-1) to 16n-1.
    auto type = findEntry(0, kRtString);
    if (!type || !(*type & kSubdirectoryBit)) return std::nullopt;
    // Block names start at 1: id 1 is in block 1 at position 1, and id 17 is in block 2 at
    // position 1.
    auto name = findEntry(*type & ~kSubdirectoryBit, id / kStringsPerBlock + 1);
    if (!name || !(*name & kSubdirectoryBit)) return std::nullopt;
    auto lang = findEntry(*name & ~kSubdirectoryBit, -1);
    if (!lang || (*lang & kSubdirectoryBit)) return std::nullopt;
    if (static_cast<uint64_t>(*lang) + 16 > resourceSize_) return std::nullopt;
    std::vector<uint8_t> data = file_.readAt(resourceRoot_ + *lang, 16);
    if (data.size() < 8) return std::nullopt;
    const uint32_t blockSize = loadLe32(data.data() + 4);
    auto blockAt = rvaToOffset(loadLe32(data.data()), blockSize);
    if (!blockAt) return std::nullopt;

    // Each string is a 16-bit length and that many UTF-16 units; skip to ours.
    uint64_t pos = 0;
    // Skips id % 16 strings. For id 1, string 0 is skipped, and if it is empty its length is 0, so
    // the wanted string's length word is at pos 2.
    for (size_t index = 0; index < id % kStringsPerBlock; ++index) {
        if (pos + 2 > blockSize) return std::nullopt;
        std::vector<uint8_t> len = file_.readAt(*blockAt + static_cast<int64_t>(pos), 2);
        if (len.size() < 2) return std::nullopt;
        pos += 2 + 2 * static_cast<uint64_t>(loadLe16(len.data()));
    }
    if (pos + 2 > blockSize) return std::nullopt;
    std::vector<uint8_t> len = file_.readAt(*blockAt + static_cast<int64_t>(pos), 2);
    if (len.size() < 2) return std::nullopt;
    size_t chars = loadLe16(len.data());
    // The cut comes before the bound check, so a long string still yields its first maxChars units
    // when those fit in the block.
    if (chars > maxChars) chars = maxChars;
    if (pos + 2 + 2 * chars > blockSize) return std::nullopt;
    std::vector<uint8_t> text = file_.readAt(*blockAt + static_cast<int64_t>(pos) + 2, 2 * chars);
    if (text.size() < 2 * chars) return std::nullopt;
    std::u16string out;
    for (size_t k = 0; k < chars; ++k) out.push_back(static_cast<char16_t>(loadLe16(text.data() + 2 * k)));
    return out;
}

}  // namespace norvane::detect
