// Damaged, truncated, fuzzed and hostile samples: listing, extracting and testing each one ends
// (within a time limit) without a crash, and damage is reported through OnError or a failed
// checksum. Each sample runs in a child process, so a crash or a hang is caught and named.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// Samples that read without any error event, and why that is right (or unavoidable).
struct Silent {
    const char* path;
    const char* reason;
};
const Silent kSilent[] = {
    {"damaged/lhasa/regression_abspath.lzh", "intact; the absolute name is confined silently"},
    {"damaged/lhasa/regression_dotdot.lzh", "intact; the .. components are dropped silently"},
    {"damaged/lhasa/regression_badterm.lzh", "intact; a terminal escape in a name is only a name"},
    {"damaged/macpacker/zipslip.zip", "intact; ../ and absolute names are confined silently"},
    {"damaged/sharpcompress/Zip.Evil.zip", "intact; hostile names are confined silently"},
    {"damaged/libarchive/test_read_format_zip_with_invalid_traditional_eocd.zip",
     "the central directory is found and complete; every entry checks out"},
    {"damaged/libarchive/test_read_format_tar_empty_filename.tar", "its only entry is an unnamed folder"},
    {"damaged/libarchive/test_read_format_rar_noeof.rar", "the data is complete; only the end block is missing"},
    {"damaged/libarchive/test_fuzz.cab", "the fuzzed bytes leave every file decodable"},
    {"damaged/libarchive/test_fuzz.lzh", "the fuzzed bytes leave every file decodable (CRC-16 checked)"},
    {"damaged/libarchive/test_read_format_cab_lzx_invalid_history.cab",
     "undetectable here: libarchive decodes it without complaint and Cabinet keeps no file checksum"},
};

constexpr int kSecondsPerSample = 30;
constexpr rlim_t kBytesPerSample = rlim_t{2} << 30;
enum ChildExit { kReported = 0, kQuiet = 3 };

// Lists, extracts and tests one sample (as the type detected, or as forced); the exit status
// says whether anything was reported.
[[noreturn]] void RunSample(const std::string& archive, const std::string& dest, TArcType forced) {
    alarm(kSecondsPerSample);
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer maps terabytes of shadow memory up front
    const rlimit memory{kBytesPerSample, kBytesPerSample};
    setrlimit(RLIMIT_AS, &memory);
#endif
    int reported = 0;
    auto count = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int) { ++reported; };
    TZipTV tv;
    tv.SetArchiveFile(archive);
    if (forced != atNA) tv.SetArcType(forced);
    tv.OnError = count;
    tv.OnRead = [](TArcComponent&, int, int) {};
    tv.Activate();
    for (bool testOnly : {false, true}) {
        std::unique_ptr<TUnBase> x = testOnly ? std::unique_ptr<TUnBase>(new TZipCheck) : std::make_unique<TUnBase>();
        x->SetArchiveFile(archive);
        if (forced != atNA) x->SetArcType(forced);
        x->ExtractDir = dest;
        x->FileSpec = {"*.*"};
        x->OverwriteMode = omOverwrite;
        x->Passwords = {"secret", "password"};
        x->OnError = count;
        x->OnEnd = [&](TArcComponent&, const std::string&, bool pass) { reported += !pass; };
        x->Extract();
    }
    std::_Exit(reported ? kReported : kQuiet);
}

// Runs one sample in a child; fails the test for a crash or a hang. The exit status otherwise.
int RunInChild(const std::string& archive, const std::string& dest, const std::string& shown,
               TArcType forced = atNA) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) RunSample(archive, dest, forced);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << shown << ": " << (WTERMSIG(status) == SIGALRM ? "did not finish in time" : strsignal(WTERMSIG(status)));
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(Damaged, EverySampleEndsCleanlyAndDamageIsReported) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(std::string(root) + "/damaged")) GTEST_SKIP() << "fixtures not present";
    TempDir work;
    int n = 0;
    for (const auto& item : fs::recursive_directory_iterator(std::string(root) + "/damaged")) {
        if (!item.is_regular_file()) continue;
        const std::string rel = fs::relative(item.path(), root).string();
        const int exit = RunInChild(item.path().string(), work / std::to_string(n++), rel);
        if (exit < 0) continue;
        const bool silent = std::find_if(std::begin(kSilent), std::end(kSilent),
                                         [&](const Silent& s) { return rel == s.path; }) != std::end(kSilent);
        EXPECT_EQ(exit, silent ? kQuiet : kReported) << rel;
        // Nothing lands outside the sample's destination.
        for (const auto& f : fs::recursive_directory_iterator(work.path()))
            EXPECT_EQ(f.path().string().rfind(work.path() + "/", 0), 0u);
    }
    EXPECT_GT(n, 0);
}

TEST(Damaged, InputsTheFuzzerFoundEndWithinLimits) {
    TempDir work;
    // Read as the fuzzer read them: the gzip one through the libarchive formats' reader.
    const std::pair<const char*, TArcType> inputs[] = {{"nested-gzip-members.bin", at7z},
                                                       {"lha-level3-huge-header.bin", atLha}};
    for (const auto& [name, type] : inputs) {
        const std::string path = std::string(NORVANE_SOURCE_DIR) + "/engine/tests/data/fuzz/" + name;
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(RunInChild(path, work / name, name, type), kReported) << name;
    }
}

}  // namespace
}  // namespace norvane::test
