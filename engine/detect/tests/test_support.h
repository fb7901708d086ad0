// Helpers for the detection tests: byte buffers built in place, files in a private temporary
// folder, real archivers run in that folder, and a minimal Windows program image with string
// resources (self-extractor stubs name their archive's offset there).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_file.h"

namespace detect_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Copies data into b at offset, growing b when needed.
inline void put(Bytes& b, size_t offset, const Bytes& data) {
    if (b.size() < offset + data.size()) b.resize(offset + data.size());
    std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
}
inline void put(Bytes& b, size_t offset, const std::string& s) { put(b, offset, bytes(s)); }

inline void putLe16(Bytes& b, size_t offset, uint32_t v) {
    put(b, offset, Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}
inline void putLe32(Bytes& b, size_t offset, uint32_t v) {
    putLe16(b, offset, v & 0xFFFF);
    putLe16(b, offset + 2, v >> 16);
}

// Filler that none of the procedure's tests recognise: no signature, no "begin" line, no tar
// checksum, no ZIP record.
inline Bytes filler(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>('a' + i % 23);
    return b;
}

class TempDir {
public:
    TempDir() : path_(norvane::createTempFolder(norvane::systemTempFolder(), "dtt")) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const Bytes& data) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return file(name);
    }
    Bytes read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Runs a shell command inside the folder; true when it exited with 0.
    bool run(const std::string& command) const {
        return std::system(("cd '" + path_ + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    std::string path_;
};

inline bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A DOS header whose image ends at pages * 512 + lastPageBytes - 512, padded with filler.
inline Bytes mzStub(size_t size, uint16_t pages = 0, uint16_t lastPageBytes = 0) {
    Bytes b = filler(size);
    put(b, 0, "MZ");
    putLe16(b, 2, lastPageBytes);
    putLe16(b, 4, pages);
    return b;
}

// A PE32 (or PE32+) image of `size` bytes whose resource section holds string ids 0 to 15 of
// `strings` in one string block. The DOS header's page count is 0, so the DOS-image test finds
// nothing of its own.
inline Bytes peWithStrings(const std::vector<std::u16string>& strings, size_t size,
                           bool pe32Plus = false) {
    Bytes b = mzStub(size);
    const size_t peAt = 0x40, optionalSize = pe32Plus ? 240 : 224;
    const size_t rawAt = 0x200;
    const uint32_t rva = 0x1000;
    putLe32(b, 0x3C, peAt);
    put(b, peAt, Bytes{'P', 'E', 0, 0});
    putLe16(b, peAt + 4, pe32Plus ? 0x8664 : 0x14C);
    putLe16(b, peAt + 6, 1);  // one section
    putLe16(b, peAt + 20, static_cast<uint32_t>(optionalSize));
    const size_t opt = peAt + 24;
    put(b, opt, Bytes(optionalSize, 0));
    putLe16(b, opt, pe32Plus ? 0x20B : 0x10B);
    const size_t dirs = pe32Plus ? 112 : 96;
    putLe32(b, opt + dirs - 4, 16);  // NumberOfRvaAndSizes

    // Resource tree: type 6 (strings) -> block 1 (ids 0-15) -> one language -> data entry.
    Bytes rsrc(0x58, 0);
    putLe16(rsrc, 14, 1);
    putLe32(rsrc, 16, 6);
    putLe32(rsrc, 20, 0x80000000u | 0x18);
    putLe16(rsrc, 0x18 + 14, 1);
    putLe32(rsrc, 0x18 + 16, 1);
    putLe32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    putLe16(rsrc, 0x30 + 14, 1);
    putLe32(rsrc, 0x30 + 16, 0x409);
    putLe32(rsrc, 0x30 + 20, 0x48);
    Bytes block;
    for (size_t i = 0; i < 16; ++i) {
        std::u16string s = i < strings.size() ? strings[i] : u"";
        Bytes len(2);
        putLe16(len, 0, static_cast<uint32_t>(s.size()));
        block.insert(block.end(), len.begin(), len.end());
        for (char16_t c : s) {
            block.push_back(static_cast<uint8_t>(c));
            block.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    putLe32(rsrc, 0x48, rva + 0x58);
    putLe32(rsrc, 0x4C, static_cast<uint32_t>(block.size()));
    rsrc.insert(rsrc.end(), block.begin(), block.end());

    putLe32(b, opt + dirs + 16, rva);
    putLe32(b, opt + dirs + 20, static_cast<uint32_t>(rsrc.size()));
    const size_t section = opt + optionalSize;
    put(b, section, Bytes(40, 0));
    put(b, section, ".rsrc");
    putLe32(b, section + 8, static_cast<uint32_t>(rsrc.size()));
    putLe32(b, section + 12, rva);
    putLe32(b, section + 16, static_cast<uint32_t>(rsrc.size()));
    putLe32(b, section + 20, rawAt);
    put(b, rawAt, rsrc);
    return b;
}

}  // namespace detect_test
