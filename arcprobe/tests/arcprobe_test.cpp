// libArcProbe as its caller sees it: IsArc's answers for the cases a file manager meets, and
// the library's export table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
