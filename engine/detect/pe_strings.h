// Reads string resources out of a Windows program's file as plain data: self-extracting stubs
// name the offset of their archive in a string resource. Only headers and tables are parsed,
// every position checked against the file; nothing of the program is ever run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/detect/file_reader.h"

namespace norvane::detect {

class PeStringResources {
public:
    // Locates the resource section; a file that is not a PE image, or has no resources, gives
    // an object whose lookups all fail.
    explicit PeStringResources(FileReader& file);

    // The string with this identifier (from the first language present), cut to maxChars
    // UTF-16 code units; nullopt when it does not exist or the tables are damaged.
    std::optional<std::u16string> string(uint16_t id, size_t maxChars);

private:
    std::optional<int64_t> rvaToOffset(uint32_t rva, uint32_t length) const;
    // Entry with this numeric id in the directory at dirOffset (relative to the resource root);
    // -1 for the first entry whatever its id. Returns the entry's data word.
    std::optional<uint32_t> findEntry(uint32_t dirOffset, int32_t id);

    struct Section {
        uint32_t virtualAddress;
        uint32_t rawSize;
        uint32_t rawOffset;
    };

    FileReader& file_;
    int64_t resourceRoot_ = -1;  // file offset of the root resource directory
    uint32_t resourceSize_ = 0;
    Section sections_[96]{};     // the loader's own limit on sections
    int sectionCount_ = 0;
};

}  // namespace norvane::detect
