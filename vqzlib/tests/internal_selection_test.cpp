// Selection rules, search masks and stored-name offsets, as tables.
#include "vqzlib/scan.h"
#include "vqzlib/selection.h"
#include "vqz_fixtures.h"

#include <gtest/gtest.h>

using namespace norvane::vqz;
using namespace vqztest;

TEST(Selection, RulesInOrder) {
    const struct {
        const char* pattern;
        const char* name;
        bool selected;
    } cases[] = {
        // rule 1: a pattern without extension selects the folder and everything below it
        {"docs", "docs", true},
        {"docs", "docs\\a.txt", true},
        {"docs", "docs\\sub\\c.txt", true},
        {"docs", "docsfile.txt", false},
        {"DOCS\\", "docs\\a.txt", true},
        {"\\docs", "docs\\a.txt", true},  // one leading '\' is removed
        {"README", "README", true},       // a name without extension is compared as a folder
        {"README\\", "README", true},
        // rule 2
        {"*.*", "anything\\at\\all", true},
        {"*.*", "README", true},
        // rule 3: folder plus "*.*"
        {"my.dir\\*.*", "my.dir\\x.bin", true},
        {"my.dir\\*.*", "my.dir\\deep\\y", true},
        {"my.dir\\*.*", "other\\x.bin", false},
        // rule 4: extension masks
        {"*.TXT", "docs\\a.txt", true},
        {"*.TXT", "b.txt", true},
        {"*.txt", "b.txt.bak", false},
        {"docs\\*.txt", "docs\\a.txt", true},
        {"docs\\*.txt", "docs\\sub\\c.txt", true},
        {"docs\\*.txt", "b.txt", false},
        {"docs\\*.txt", "docs\\a.doc", false},
        // rule 5: the exact name (a folder with a dot is a single entry)
        {"my.dir", "my.dir", true},
        {"my.dir", "my.dir\\x.bin", false},
        {"Docs\\A.TXT", "docs\\a.txt", true},
        {"docs\\a.txt", "docs\\a.txt2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesPattern(c.name, c.pattern), c.selected) << c.pattern << " / " << c.name;

    Names patterns{"nothing.here", "*.TXT"};
    EXPECT_TRUE(matchesSelection("x\\y.txt", patterns.get()));  // the next pattern is tried
    EXPECT_FALSE(matchesSelection("x\\y.doc", patterns.get()));
}

TEST(Scan, SearchMasks) {
    EXPECT_TRUE(maskMatches("*.*", "README"));
    EXPECT_TRUE(maskMatches("*.cpp", "main.CPP"));
    EXPECT_FALSE(maskMatches("*.cpp", "main.cpp.orig"));
    EXPECT_TRUE(maskMatches("a?c.*", "abc.d"));
    EXPECT_FALSE(maskMatches("*.cpp", "src"));
}

TEST(Scan, StoredPathOffsets) {
    TempDir dir;
    const std::string folder = dir / "work/docs";
    const std::string file = dir / "work/docs/a.txt";
    writeFile(file, "a");
    const int folderSlash = static_cast<int>(folder.rfind('/') + 1);
    const int fileStart = static_cast<int>(file.rfind('/') + 1);
    const struct {
        std::string path;
        int mode;
        int offset;
    } cases[] = {
        {"", 2, 0},        {file, 1, fileStart}, {file, 2, fileStart}, {file, 3, 1},  {file, 7, -1},
        {folder, 1, -1},   {folder, 2, folderSlash}, {folder, 3, 1},   {folder, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(storedPathOffset(c.path, c.mode), c.offset) << c.path << " mode " << c.mode;
    EXPECT_EQ(storedNameFor("/home/ann/docs/a.txt", 1), "home\\ann\\docs\\a.txt");
    EXPECT_EQ(storedNameFor("/home/ann/docs/a.txt", -1), "a.txt");
    EXPECT_EQ(normalizeItemPath("/home/ann/./x/../docs/"), "/home/ann/docs");
}
