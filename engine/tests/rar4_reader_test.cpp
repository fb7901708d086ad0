// The RAR 1.5-4.x reader where the shared samples alone do not show the behaviour: one entry taken
// from the middle of a solid archive, passwords tried until one opens a solid encrypted run, and
// solid archives that are cut short or damaged. Uses the shared fixtures; skips without them.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include <cstdlib>
#include <filesystem>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& rel) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(std::string(root) + "/" + rel)) return {};
    return std::string(root) + "/" + rel;
}

// Rar.solid.rar: three files in one solid run (text, then a program, then a picture).
const std::map<std::string, std::string> kSolidFiles = {
    {"тест.txt", "4d581d93d369f6e1c9b295ff38d82dabd577f927dfaf0c35818c015c85e322d9"},
    {"exe/test.exe", "8557928804f57ecc340b3bb38b095a3607474ec8deb0076f316fcfe02b562106"},
    {"jpg/test.jpg", "b251c7501fb0f55dd4a92feabe0a6f5733bc40a02679498155fae9b30138fc53"},
};

TEST(Rar4Reader, EntriesFromTheMiddleOfASolidRunDecodeAlone) {
    const std::string archive = Fixture("rar/sharpcompress/Rar.solid.rar");
    if (archive.empty()) GTEST_SKIP() << "fixtures not present";
    // Each alone: the entries before it are decoded without being written.
    for (const char* wanted : {"exe/test.exe", "jpg/test.jpg"}) {
        TUnRar rar;
        rar.FileSpec = {wanted};
        TempDir out;
        const Extraction x = RunExtractor(rar, archive, out.path());
        EXPECT_TRUE(x.errors.empty()) << wanted << ": " << (x.errors.empty() ? "" : x.errors[0].extended);
        EXPECT_EQ(HashTree(out.path()), (std::map<std::string, std::string>{{wanted, kSolidFiles.at(wanted)}}));
    }
}

TEST(Rar4Reader, WrongPasswordsAreRejectedUntilOneOpensTheSolidRun) {
    const std::string archive = Fixture("rar/libarchive/test_read_format_rar4_solid_encrypted.rar");
    if (archive.empty()) GTEST_SKIP() << "fixtures not present";
    // d.txt is last in the run; b.txt before it is encrypted and compressed too.
    TUnRar rar;
    rar.FileSpec = {"d.txt"};
    std::vector<std::string> answers = {"wrong", "Password", "password"};
    size_t asked = 0;
    rar.OnGetPassword = [&](TArcComponent&, const std::string&, std::string& pw, bool& tryAgain) {
        tryAgain = asked < answers.size();
        if (tryAgain) pw = answers[asked++];
    };
    TempDir out;
    const Extraction x = RunExtractor(rar, archive, out.path());
    EXPECT_EQ(asked, 3u);
    int invalid = 0;
    for (const ErrorEvent& e : x.errors) {
        EXPECT_EQ(e.code, errInvalidPassword) << e.extended;
        invalid += e.code == errInvalidPassword;
    }
    EXPECT_EQ(invalid, 2);
    EXPECT_EQ(HashTree(out.path()),
              (std::map<std::string, std::string>{
                  {"d.txt", "7e57320eb71e376207695ee851ed2f339cb2000fa3359a19de4c494b472699e1"}}));

    // With no password left the entry fails with "Password failed", and nothing is written.
    TUnRar none;
    none.FileSpec = {"b.txt"};
    none.Passwords = {"wrong"};
    TempDir out2;
    const Extraction y = RunExtractor(none, archive, out2.path());
    ASSERT_FALSE(y.errors.empty());
    EXPECT_EQ(y.errors.back().code, errPasswordFailed);
    EXPECT_TRUE(HashTree(out2.path()).empty());
}

// A solid archive cut short or damaged: errors come through OnError, and whatever is extracted
// is exactly what was stored.
TEST(Rar4Reader, DamagedSolidArchivesEndWithErrorsAndNoWrongData) {
    const std::string archive = Fixture("rar/sharpcompress/Rar.solid.rar");
    if (archive.empty()) GTEST_SKIP() << "fixtures not present";
    const std::string whole = ReadFile(archive);
    TempDir work;
    struct Case {
        const char* name;
        std::string bytes;
        const char* mustExtract;  // an entry before the damage
    };
    std::string zeroed = whole;
    zeroed.replace(8000, 4000, 4000, '\0');  // inside the program's packed data
    std::string flipped = whole;
    for (size_t i = 4000; i < whole.size() - 2000; i += 997) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    const Case cases[] = {
        {"cut.rar", whole.substr(0, 35000), "exe/test.exe"},
        {"zeroed.rar", zeroed, "тест.txt"},
        {"flipped.rar", flipped, "тест.txt"},
    };
    for (const Case& c : cases) {
        WriteFile(work / c.name, c.bytes);
        TUnRar rar;
        TempDir out;
        const Extraction x = RunExtractor(rar, work / c.name, out.path());
        // Failures show as OnError (data that cannot be decoded) or OnEnd with pass false (CRC).
        size_t failed = x.errors.size();
        for (const auto& [name, pass] : x.crcPass) failed += !pass;
        EXPECT_GE(failed, 1u) << c.name;
        EXPECT_TRUE(x.crcPass.count(c.mustExtract) && x.crcPass.at(c.mustExtract)) << c.name;
        EXPECT_FALSE(x.crcPass.count("jpg/test.jpg") && x.crcPass.at("jpg/test.jpg")) << c.name;
        for (const auto& [name, hash] : HashTree(out.path())) {
            // A file that failed its check is left as decoded; one that passed must be right.
            if (x.crcPass.count(name) && x.crcPass.at(name)) {
                EXPECT_EQ(hash, kSolidFiles.at(name)) << c.name << " " << name;
            }
        }
    }
    // Cut short, the walk ends with an error through OnError.
    TUnRar rar;
    TempDir out;
    const Extraction x = RunExtractor(rar, work / "cut.rar", out.path());
    EXPECT_FALSE(x.errors.empty());
}

}  // namespace
}  // namespace norvane::test
