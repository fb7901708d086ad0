// norvane-cli changing archives where data could be lost: gzip targets that exist already (asked
// about, never replaced without a yes, a .tar.gz refused), and adds to ZIP and Vqz archives killed
// with SIGKILL at random points or stopped with SIGTERM (the old archive stays byte for byte, and
// nothing is left beside it).
#include <gtest/gtest.h>

#include "cli_test_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <set>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace norvane::test;
using Clock = std::chrono::steady_clock;

class WritingCli : public ScratchFolderTest {
protected:
    int run(const std::string& args, const std::string& input = "") {
        WriteText(dir_ / ".stdin", input);
        const std::string command = "cd " + ShellQuote(dir_.string()) + " && " +
                                    ShellQuote(std::string(NORVANE_BIN_DIR) + "/norvane-cli") + " " + args +
                                    " < .stdin > .out 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() { return ReadText(dir_ / ".out"); }
    std::string gunzip(const std::string& name) {
        std::system(("gzip -dc " + ShellQuote((dir_ / name).string()) + " > " + ShellQuote((dir_ / ".gunzip").string())).c_str());
        return ReadText(dir_ / ".gunzip");
    }

    // Starts `norvane-cli a ARCHIVE src` in the test folder, silent, stdin empty.
    pid_t startAdd(const std::string& archive) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string cli = std::string(NORVANE_BIN_DIR) + "/norvane-cli";
        const std::string archivePath = (dir_ / archive).string(), src = (dir_ / "src").string();
        const char* argv[] = {cli.c_str(), "a", archivePath.c_str(), src.c_str(), "-y", nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, cli.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // True once the process has its own handler for the signal (its SigCgt mask in /proc says so),
    // so a signal sent now tests the handler rather than how fast a loaded machine starts programs.
    static bool waitUntilCatching(pid_t pid, int signal) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::set<std::string> topLevelNames() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    // An archive holding one small file, and sources big enough that adding them takes a while.
    void prepare(const std::string& archive) {
        WriteText(dir_ / "old/old.txt", "the file the archive held before");
        ASSERT_EQ(run("a " + archive + " old/old.txt -y"), 0) << out();
        std::mt19937 rng(7);
        for (const char* name : {"src/a.bin", "src/b.bin"}) {
            std::string noise(6 << 20, '\0');
            for (char& c : noise) c = static_cast<char>(rng());
            WriteText(dir_ / name, noise);
        }
        fs::remove(dir_ / ".stdin");
        fs::remove(dir_ / ".out");
    }
};

TEST_F(WritingCli, GzipNeverReplacesAnExistingFileWithoutAYes) {
    if (std::system("command -v gzip >/dev/null") != 0) GTEST_SKIP();
    WriteText(dir_ / "a.txt", "new content\n");
    WriteText(dir_ / "b.txt", "bee\n");
    const struct {
        const char* args;
        const char* input;
        bool replaced;
    } cases[] = {
        {"a x.gz a.txt", "", false},  // end of input: no
        {"a x.gz a.txt", "n\n", false},
        {"a x.gz a.txt -n", "", false},
        {"a x.gz a.txt", "y\n", true},
        {"a x.gz a.txt -y", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " <<< " + c.input);
        WriteText(dir_ / "old.txt", "the old member\n");
        ASSERT_EQ(std::system(("cd " + ShellQuote(dir_.string()) + " && gzip -c old.txt > x.gz").c_str()), 0);
        EXPECT_EQ(run(c.args, c.input), 0) << out();
        EXPECT_EQ(gunzip("x.gz"), c.replaced ? "new content\n" : "the old member\n");
    }

    // Two sources write A.gz and B.gz beside the archive name: an unrelated a.txt.gz stays.
    WriteText(dir_ / "a.txt.gz", "somebody else's file");
    EXPECT_EQ(run("a y.gz a.txt b.txt"), 0) << out();
    EXPECT_EQ(ReadText(dir_ / "a.txt.gz"), "somebody else's file");
    EXPECT_EQ(gunzip("b.txt.gz"), "bee\n");

    // A .tar.gz is never replaced by the gzip of one file, even with -y.
    ASSERT_EQ(std::system(("cd " + ShellQuote(dir_.string()) + " && tar czf backup.tar.gz b.txt").c_str()), 0);
    const std::string backup = ReadText(dir_ / "backup.tar.gz");
    EXPECT_EQ(run("a backup.tar.gz a.txt -y"), 1);
    EXPECT_NE(out().find("tar"), std::string::npos) << out();
    EXPECT_EQ(ReadText(dir_ / "backup.tar.gz"), backup);
}

// Kill points are spread over the time one whole add takes here, from seeded random numbers.
TEST_F(WritingCli, AddsKilledAtRandomPointsLeaveTheOldArchiveAndNothingElse) {
    for (const std::string archive : {"k.zip", "k.vqz"}) {
        SCOPED_TRACE(archive);
        prepare(archive);
        const std::string before = ReadText(dir_ / archive);
        const std::set<std::string> names = topLevelNames();

        fs::copy_file(dir_ / archive, dir_ / "timing.copy");
        const auto start = Clock::now();
        int status = 0;
        waitpid(startAdd(archive), &status, 0);
        const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        fs::rename(dir_ / "timing.copy", dir_ / archive);

        std::mt19937 rng(2024);
        // A loaded machine may finish some adds before their kill point: draw further points until
        // eight adds were really cut short (bounded, so a machine where nothing lands still fails).
        int landed = 0;
        for (int round = 0; round < 32 && landed < 8; ++round) {
            const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<long>(0, whole.count())(rng));
            SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " of " + std::to_string(whole.count()) + " ms");
            const pid_t pid = startAdd(archive);
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_EQ(topLevelNames(), names);
            if (WIFSIGNALED(status)) {
                ++landed;
                EXPECT_EQ(ReadText(dir_ / archive), before);
            } else {  // the add finished first: the archive is the new one; start again from the old
                WriteText(dir_ / archive, before);
            }
        }
        EXPECT_EQ(landed, 8);
        fs::remove_all(dir_ / "src");
        fs::remove_all(dir_ / "old");
    }
}

TEST_F(WritingCli, TerminatedAddStopsCleanlyLikeAnInterrupt) {
    for (const std::string archive : {"t.zip", "t.vqz"}) {
        SCOPED_TRACE(archive);
        prepare(archive);
        const std::string before = ReadText(dir_ / archive);
        const std::set<std::string> names = topLevelNames();
        const pid_t pid = startAdd(archive);
        ASSERT_TRUE(waitUntilCatching(pid, SIGTERM)) << "norvane-cli never set up its stop handler";
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 5);  // cancelled
        EXPECT_EQ(ReadText(dir_ / archive), before);
        EXPECT_EQ(topLevelNames(), names);
        fs::remove_all(dir_ / "src");
        fs::remove_all(dir_ / "old");
    }
}

}  // namespace
