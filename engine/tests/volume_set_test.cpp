// Volume sets with one part moved away: the RAR (both namings, RAR 5 too) and ACE readers ask
// for it through OnNextVolume. Named, the set extracts whole and the parts after it are found
// where they lie; refused, the extraction reports the missing volume and writes nothing that
// needed it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/io/volumes.h"
#include "engine/model/error_codes.h"
#include "engine_test_support.h"

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// Scans every reported error for the code, so a refused run that reports other errors besides the
// broken chain still passes the check.
bool hasError(const Extraction& x, int code) {
    for (const ErrorEvent& e : x.errors)
        if (e.code == code) return true;
    return false;
}

// One fixture volume set. The extractor factory builds a fresh reader for each run, so handlers
// set for one run never carry over into the next.
struct SetCase {
    const char* label;
    const char* folder;                // under the fixtures
    std::vector<const char*> parts;    // the first one opens the set
    size_t moved;                      // index of the part taken away
    std::function<std::unique_ptr<TUnBase>()> extractor;
};

TEST(VolumeSets, AMovedPartIsAskedForAndANoReportsTheMissingVolume) {
    // The fixture root comes from the environment. Without it, or when it does not exist, the test
    // is skipped rather than failed.
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(root)) GTEST_SKIP() << "fixtures not present";
    auto rar = [] { return std::make_unique<TUnRar>(); };
    const SetCase cases[] = {
        {"RAR 3 solid, partN naming", "rar/sharpcompress",
         {"Rar.multi.solid.part01.rar", "Rar.multi.solid.part02.rar", "Rar.multi.solid.part03.rar",
          "Rar.multi.solid.part04.rar", "Rar.multi.solid.part05.rar", "Rar.multi.solid.part06.rar"},
         2, rar},
        {"RAR 2, .rNN naming", "rar/sharpcompress",
         {"Rar2.multi.rar", "Rar2.multi.r00", "Rar2.multi.r01", "Rar2.multi.r02", "Rar2.multi.r03",
          "Rar2.multi.r04", "Rar2.multi.r05"},
         2, rar},
        {"RAR 5", "rar/sharpcompress",
         {"Rar5.multi.part01.rar", "Rar5.multi.part02.rar", "Rar5.multi.part03.rar", "Rar5.multi.part04.rar",
          "Rar5.multi.part05.rar", "Rar5.multi.part06.rar"},
         2, rar},
        {"ACE", "ace/sharpcompress", {"Ace.store.split.ace", "Ace.store.split.c00"}, 1,
         [] { return std::make_unique<TUnACE>(); }},
    };
    for (const SetCase& c : cases) {
        TempDir tmp;
        // Each part is copied into a fresh temporary folder, so the later rename never touches the
        // fixtures themselves.
        for (const char* p : c.parts) fs::copy_file(fs::path(root) / c.folder / p, tmp / p);
        const std::string first = tmp / c.parts[0];
        auto intact = c.extractor();
        // The intact set is extracted first, and its tree of hashes becomes the reference both
        // later runs are compared with.
        const Extraction all = RunExtractor(*intact, first, tmp / "all");
        ASSERT_TRUE(all.errors.empty()) << c.label;
        const auto expected = HashTree(tmp / "all");
        // A non-empty reference keeps the refused case's "fewer files" check meaningful.
        ASSERT_FALSE(expected.empty()) << c.label;

        fs::create_directory(tmp / "elsewhere");
        const std::string moved = tmp / "elsewhere/renamed.bin";
        // For example, index 2 in the RAR 3 case moves part03 away, so the reader must ask for
        // tmp/Rar.multi.solid.part03.rar.
        fs::rename(tmp / c.parts[c.moved], moved);
        // Both answers run against the same moved part: named first, then refused.
        for (const bool answer : {true, false}) {
            const std::string label = std::string(c.label) + (answer ? ", named" : ", refused");
            auto x = c.extractor();
            std::vector<std::string> asked;
            // The handler records the name asked for. When the answer is yes it rewrites the name
            // to the moved path; otherwise it sets cancel.
            x->OnNextVolume = [&](TArcComponent&, std::string& name, const std::string&, bool exists, bool& cancel) {
                asked.push_back(name);
                EXPECT_FALSE(exists) << label;
                if (answer) name = moved;
                cancel = !answer;
            };
            const std::string out = tmp / (answer ? "named" : "refused");
            const Extraction got = RunExtractor(*x, first, out);
            // Exactly one question, for the moved part's old place: the parts after it are found
            // where they lie without asking.
            EXPECT_EQ(asked, std::vector<std::string>{tmp / c.parts[c.moved]}) << label;
            const auto files = HashTree(out);
            if (answer) {
                EXPECT_TRUE(got.errors.empty()) << label << ": " << (got.errors.empty() ? "" : got.errors[0].extended);
                EXPECT_EQ(files, expected) << label;
            } else {
                // Refused: the missing volume is reported, fewer files come out than from the
                // intact set, and each file that is written hashes as in the intact set. at()
                // throws on a name the intact run never produced.
                EXPECT_TRUE(hasError(got, errBrokenVolumeChain)) << label;
                EXPECT_LT(files.size(), expected.size()) << label;
                for (const auto& [name, hash] : files) EXPECT_EQ(expected.at(name), hash) << label << " " << name;
            }
        }
    }
}

TEST(VolumeSets, RarAndAceNamesCountOnFromTheFirstPart) {
    const struct {
        std::string (*name)(const std::string&, int);
        const char* first;
        int n;
        const char* expected;
    } cases[] = {
        {engine::RarVolumeName, "d/a.part1.rar", 1, "d/a.part2.rar"},
        {engine::RarVolumeName, "d/a.part09.rar", 1, "d/a.part10.rar"},
        {engine::RarVolumeName, "d/a.part3.rar", 0, "d/a.part3.rar"},
        {engine::RarVolumeName, "d/A.RAR", 1, "d/A.R00"},
        {engine::RarVolumeName, "d/a.rar", 101, "d/a.s00"},
        {engine::RarVolumeName, "d/a.rar", 900, "d/a.z99"},
        {engine::RarVolumeName, "d/a.rar", 901, ""},
        {engine::AceVolumeName, "d.x/set", 1, "d.x/set.c00"},
        {engine::AceVolumeName, "d/SET.ACE", 2, "d/SET.C01"},
    };
    // Traced from the cases: .rar then .r00–.r99 cover n 1–100, so n 101 gives .s00. Nine letters
    // r–z give n 900 as .z99, and n 901 has no name, so the result is empty. The letter case of
    // the first name is kept, and n 0 returns the first name unchanged.
    for (const auto& c : cases) EXPECT_EQ(c.name(c.first, c.n), c.expected) << c.first << " " << c.n;
}

}  // namespace
}  // namespace norvane::test
