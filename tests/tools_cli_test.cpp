// norvane-cli's Tools verbs in a subprocess: convert, repair and encode, their lines, exit codes
// and the question before an existing output is replaced.
#include <gtest/gtest.h>

#include "cli_test_support.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

using namespace norvane::test;

class ToolsCli : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // The base setup may have failed fatally, leaving no usable folder to write into.
        if (HasFatalFailure()) return;
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
        WriteText(dir_ / "src/docs/a.txt", text);
        WriteText(dir_ / "src/b.txt", "bee\n");
    }
    // Runs the command from inside the scratch folder, reading .in as stdin (empty by default, so
    // any prompt sees end of input) and sending stdout and stderr together into .out; returns the
    // exit code, or -1 when a signal ended it.
    int Sh(const std::string& command, const std::string& input = {}) {
        WriteText(dir_ / ".in", input);
        const int status = std::system(("cd " + ShellQuote(dir_.string()) + " && (" + command +
                                        ") < .in > .out 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Cli(const std::string& args, const std::string& input = {}) {
        // The args are passed to the shell unquoted, so a mask meant for norvane-cli must be
        // quoted by the caller, as at 484.
        return Sh(ShellQuote(std::string(NORVANE_BIN_DIR) + "/norvane-cli") + " " + args, input);
    }
    std::string Out() { return ReadText(dir_ / ".out"); }
};

TEST_F(ToolsCli, ConvertTakesTheFormatFromTheNameOrTheOption) {
    // `command -v` fails if any one of the tools is missing, and then the test is skipped.
    if (Sh("command -v zip && command -v unzip && command -v tar") != 0) GTEST_SKIP();
    ASSERT_EQ(Sh("cd src && zip -qr ../in.zip docs b.txt"), 0);
    ASSERT_EQ(Cli("convert in.zip out.tar.gz --test"), 0) << Out();
    EXPECT_NE(Out().find("OK   docs/a.txt\n"), std::string::npos) << Out();  // the tar inside is tested
    ASSERT_EQ(Sh("mkdir x && tar -xzf out.tar.gz -C x"), 0);
    EXPECT_EQ(ReadText(dir_ / "x/docs/a.txt"), ReadText(dir_ / "src/docs/a.txt"));
    ASSERT_EQ(Cli("convert out.tar.gz back.bin --format zip"), 0) << Out();
    EXPECT_EQ(Sh("unzip -tq back.bin"), 0);
    // An unknown target extension exits 2, and a missing source exits 3.
    EXPECT_EQ(Cli("convert in.zip out.xyz"), 2) << Out();
    EXPECT_EQ(Cli("convert missing.zip new.zip"), 3) << Out();
    // An existing target: no answer keeps it; -y replaces it.
    WriteText(dir_ / "taken.zip", "mine");
    // The empty stdin gives no answer, so the command exits 5 and the file keeps its content.
    EXPECT_EQ(Cli("convert in.zip taken.zip"), 5) << Out();
    EXPECT_EQ(ReadText(dir_ / "taken.zip"), "mine");
    EXPECT_EQ(Cli("convert in.zip taken.zip", "y\n"), 0) << Out();
    EXPECT_EQ(Sh("unzip -tq taken.zip"), 0);
}

TEST_F(ToolsCli, RepairPrintsEveryCandidateAndTheSummary) {
    if (Sh("command -v zip && command -v unzip") != 0) GTEST_SKIP();
    // `head -c -40` drops the last 40 bytes, so the cut copy lacks the archive's end.
    ASSERT_EQ(Sh("cd src && zip -qr ../in.zip docs b.txt && cd .. && head -c -40 in.zip > cut.zip"), 0);
    ASSERT_EQ(Cli("repair cut.zip fixed.zip"), 0) << Out();
    EXPECT_NE(Out().find("OK   docs/a.txt\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("OK   b.txt\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("candidates found, "), std::string::npos) << Out();
    EXPECT_EQ(Sh("unzip -tq fixed.zip"), 0);
    EXPECT_EQ(Cli("repair cut.zip fixed.zip -n"), 5) << Out();
    // Repairing a file onto itself exits 1, even with -y.
    EXPECT_EQ(Cli("repair cut.zip cut.zip -y"), 1) << Out();
}

TEST_F(ToolsCli, EncodeSplitsIntoVolumesThatUudecodeReads) {
    if (Sh("command -v uudecode") != 0) GTEST_SKIP();
    ASSERT_EQ(Sh("head -c 300000 /dev/urandom > r.bin"), 0);
    // Uuencoding 300000 bytes yields roughly 413 KB, so 100K volumes make five, the last one
    // r.005.
    ASSERT_EQ(Cli("encode r.bin r.uue --volume-size 100K"), 0) << Out();
    EXPECT_NE(Out().find("encoded   r.005"), std::string::npos) << Out();
    ASSERT_EQ(Sh("cat r.0* | uudecode -o back.bin && cmp back.bin r.bin"), 0) << Out();
    // The size option rejects 3.3M, and two encodings given together are also rejected, each with
    // exit 2.
    EXPECT_EQ(Cli("encode r.bin r.uue --volume-size 3.3M"), 2) << Out();
    EXPECT_EQ(Cli("encode r.bin r.xxe --xx --base64"), 2) << Out();
    // A quoted mask: every match into a text of its own in the folder named.
    ASSERT_EQ(Sh("mkdir texts"), 0);
    ASSERT_EQ(Cli("encode 'src/*.txt' texts/"), 0) << Out();
    EXPECT_EQ(Sh("uudecode -o b.back texts/b.txt.uue && cmp b.back src/b.txt"), 0) << Out();
    // A mask matching nothing exits 1.
    EXPECT_EQ(Cli("encode 'src/*.none' texts/"), 1) << Out();
}

}  // namespace
