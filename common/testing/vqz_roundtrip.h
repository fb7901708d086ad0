// Test support for the codec libraries: files packed into a Vqz archive and unpacked again
// through libVqzLib, the way the program does it, with the method each entry got.
// Header-only; built on VqzLib's own test helpers (vqzlib/tests/vqz_fixtures.h).
#pragma once

#include "norvane/vqz.h"
#include "vqzlib/tests/vqz_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace norvane::testing {

struct PackedEntry {
    int method = -1;
    int level = -1;
    int32_t originalSize = 0;
    int32_t packedSize = 0;
};

// Adds the files (stored under their bare names) at the level and image mode, checks the archive
// with VqzTestFiles, extracts everything into dest and returns the listing by stored name.
inline std::map<std::string, PackedEntry> packAndUnpack(const std::string& archive,
                                                        const std::vector<std::string>& files,
                                                        int level, int imageMode,
                                                        const std::string& dest) {
    std::map<std::string, PackedEntry> entries;
    std::filesystem::remove(archive);
    vqztest::Recorder recorder;
    vqztest::Names items(files);
    AddOptions add = vqztest::addOptions(level, 1, 0, imageMode);
    EXPECT_EQ(VqzAddFiles(archive.c_str(), items.get(), &add, vqztest::Recorder::callback, 0), 0);
    EXPECT_TRUE(recorder.of(evAddFailed).empty());
    EXPECT_EQ(VqzTestFiles(archive.c_str(), vqztest::Recorder::callback, 0), 0);

    const vqztest::Listing listing = vqztest::listArchive(archive);
    EXPECT_EQ(listing.result, 0);
    for (const ArcFileItem& item : listing.items)
        entries[item.name] = {item.method, item.level, item.originalSize, item.packedSize};

    std::filesystem::create_directories(dest);
    vqztest::Names all({"*.*"});
    ExtractOptions extract = vqztest::extractOptions(dest);
    EXPECT_EQ(VqzExtractFiles(archive.c_str(), all.get(), &extract, vqztest::Recorder::callback, 0), 0);
    return entries;
}

}  // namespace norvane::testing
