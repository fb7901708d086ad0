// libArcProbe as its caller sees it: IsArc's answers for the cases a file manager meets, and
// the library's export table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/detect/tests/test_support.h"
#include "norvane/arcprobe.h"

namespace fs = std::filesystem;

TEST(ArcProbe, ExportsExactlyIsArc) {
    std::string cmd = "nm -D --defined-only '" ARCPROBE_PATH "' | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "IsArc\n");
}

TEST(ArcProbe, MissingFolderAndNull) {
    EXPECT_EQ(IsArc(nullptr), -1);
    EXPECT_EQ(IsArc("/nonexistent/norvane/file.exe"), -1);
    EXPECT_EQ(IsArc(fs::temp_directory_path().c_str()), -1);
}

TEST(ArcProbe, Answers) {
    using namespace detect_test;
    if (!haveTool("zip")) GTEST_SKIP() << "zip not installed";
    TempDir dir;
    dir.write("a.txt", bytes("some text to pack, some text to pack\n"));
    ASSERT_TRUE(dir.run("zip -q -X a.zip a.txt"));
    Bytes zip = dir.read("a.zip");
    Bytes sfx = mzStub(5000);
    sfx.insert(sfx.end(), zip.begin(), zip.end());
    Bytes cabInProgram = mzStub(30000);
    put(cabInProgram, 20000, std::string("MSCF\0\0\0\0", 8));
    Bytes centralHeader = filler(64);
    put(centralHeader, 0, "PK\x01\x02");

    const struct {
        const char* name;
        Bytes data;
        int32_t expected;
    } cases[] = {
        {"setup.exe", sfx, 1},                    // self-extracting ZIP
        {"tool.exe", mzStub(40000), -1},          // an ordinary program
        {"short.exe", Bytes(19, 'P'), -1},        // too short for any signature
        {"data.dat", zip, 1},                     // the content decides, not the name
        {"cab.exe", cabInProgram, -1},            // Cabinet programs are not reported
        {"part.z02", centralHeader, 1},           // multi-volume part, no spanned-set test
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsArc(dir.write(c.name, c.data).c_str()), c.expected) << c.name;
}
