// The library's boundary: exactly twelve exported names, and the list functions' bookkeeping.
#include "vqz_fixtures.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>

using namespace vqztest;

TEST(Exports, ExactlyTheTwelveFunctions) {
    // VQZLIB_PATH is joined to the command as a string literal at compile time; nm lists each
    // defined dynamic symbol as address, type and name.
    FILE* nm = popen("nm -D --defined-only " VQZLIB_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        char address[64], type[8], name[256];
        // Only lines with all three fields add a name, so headers or short lines are skipped.
        if (sscanf(line, "%63s %7s %255s", address, type, name) == 3) names.insert(name);
    }
    // A zero status means nm ran and exited cleanly, so an empty set cannot pass by accident.
    ASSERT_EQ(pclose(nm), 0);
    const std::set<std::string> expected = {
        "VqzInitFileList", "VqzAddFileList", "VqzDoneFileList", "VqzInitArcFileList",
        "VqzDoneArcFileList", "VqzListAllFiles", "VqzAddFiles", "VqzDeleteFiles",
        "VqzExtractFiles", "VqzTestFiles", "VqzAddArchiveComment", "VqzAddFileComments"};
    EXPECT_EQ(names, expected);
}

TEST(FileLists, AppendCopiesAtTheTailAndDoneReleasesEverything) {
    FileList list;  // packed: its pointers are unaligned, so they are compared by value
    // The non-zero count shows that VqzInitFileList resets the list rather than relying on a
    // zeroed struct.
    list.count = 7;  // garbage until initialised
    VqzInitFileList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(static_cast<FileListNode*>(list.head), nullptr);
    EXPECT_EQ(static_cast<FileListNode*>(list.tail), nullptr);

    std::string caller = "first";
    ASSERT_EQ(VqzAddFileList(caller.c_str(), &list), 0);
    caller = "changed";  // the list holds its own copy
    ASSERT_EQ(VqzAddFileList("second", &list), 0);
    // A null name is refused with -1 and adds no node, as the count of 2 below shows.
    EXPECT_EQ(VqzAddFileList(nullptr, &list), -1);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.head->name, "first");
    EXPECT_STREQ(list.tail->name, "second");
    EXPECT_EQ(list.head->next, static_cast<FileListNode*>(list.tail));
    EXPECT_EQ(list.tail->next, nullptr);

    VqzDoneFileList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(static_cast<FileListNode*>(list.head), nullptr);
    EXPECT_EQ(static_cast<FileListNode*>(list.tail), nullptr);
}

TEST(FileLists, AddFileCommentsChangesNothing) {
    TempDir dir;
    const Bytes bytes = build::archive({build::file({.name = "a.txt", .data = "abc"})});
    writeFile(dir / "a.vqz", bytes);
    // The arguments name no archive; the check only shows that no file on disk is touched.
    VqzAddFileComments(-1, 0, 12345, 0x7FFFFFFF);
    EXPECT_EQ(readFile(dir / "a.vqz"), bytes);
}
