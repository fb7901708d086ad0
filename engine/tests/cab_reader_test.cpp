// Cabinet sets: the neighbours a cabinet names are looked for beside it and nowhere else, and a
// missing one is asked for through OnNextVolume; what cannot be read without it is reported.
// (Every cabinet sample of the fixtures is checked against the reference by fixture_test.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/formats/cab/cab_reader.h"
#include "engine_test_support.h"

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// Copies the five-part sample set into dir; empty when the fixtures are absent.
std::string CopySet(const std::string& dir) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root) return {};
    const fs::path set = fs::path(root) / "cab/libmspack/multi_basic";
    if (!fs::exists(set)) return {};
    fs::create_directories(dir);
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "cabd_multi_basic_pt" + std::to_string(i) + ".cab";
        fs::copy_file(set / name, fs::path(dir) / name);
        fs::permissions(fs::path(dir) / name, fs::perms::owner_write, fs::perm_options::add);
    }
    return dir + "/cabd_multi_basic_pt1.cab";
}

TEST(CabReader, MissingPartsAreAskedForAndNeverTakenFromElsewhere) {
    TempDir tmp;
    const std::string whole = CopySet(tmp / "whole");
    if (whole.empty()) GTEST_SKIP() << "fixtures not present";
    TUnCab intact;
    const Extraction all = RunExtractor(intact, whole, tmp / "all");
    ASSERT_TRUE(all.errors.empty());
    const auto expected = HashTree(tmp / "all");
    ASSERT_EQ(expected.size(), 3u);

    struct Case {
        const char* label;
        bool answer;  // OnNextVolume names the moved part
        bool complete;
    } cases[] = {{"the moved part is named", true, true}, {"nobody names it", false, false}};
    for (const Case& c : cases) {
        const std::string dir = tmp / (std::string("set-") + (c.answer ? "a" : "b"));
        const std::string first = CopySet(dir);
        // Part 3 is not where part 2 says; a file of that name waits one folder up instead.
        fs::rename(dir + "/cabd_multi_basic_pt3.cab", dir + "/moved.cab");
        fs::copy_file(dir + "/moved.cab", tmp / "cabd_multi_basic_pt3.cab", fs::copy_options::overwrite_existing);
        TUnCab x;
        std::vector<std::string> asked;
        x.OnNextVolume = [&](TArcComponent&, std::string& name, const std::string&, bool, bool& cancel) {
            asked.push_back(name);
            cancel = !c.answer;
            if (c.answer) name = dir + "/moved.cab";
        };
        const std::string out = tmp / (std::string("out-") + (c.answer ? "a" : "b"));
        const Extraction ex = RunExtractor(x, first, out);
        EXPECT_EQ(asked, std::vector<std::string>{"cabd_multi_basic_pt3.cab"}) << c.label;
        const auto got = HashTree(out);
        if (c.complete) {
            EXPECT_TRUE(ex.errors.empty()) << c.label;
            EXPECT_EQ(got, expected) << c.label;
        } else {
            EXPECT_FALSE(ex.errors.empty()) << c.label;
            EXPECT_LT(got.size(), expected.size()) << c.label;
            for (const auto& [name, hash] : got) EXPECT_EQ(expected.at(name), hash) << c.label << " " << name;
        }
    }
}

// A damaged cabinet found inside a file made libmspack read through a handle it never opened.
TEST(CabReader, DamagedCabinetFoundBySearchEndsWithAnError) {
    engine::ReaderSource src;
    src.path = std::string(NORVANE_SOURCE_DIR) + "/engine/tests/data/fuzz/cab-unopened-handle.bin";
    src.type = atCabExe;
    src.startOffset = 1;  // look for the cabinet, as inside a program
    engine::ReadError err;
    auto reader = engine::OpenCabReader(src, &err);
    ASSERT_TRUE(reader);
    int failed = 0;
    TArcEntry e;
    while (reader->next(&e, &err)) {
        struct Discard : engine::DataSink {
            bool write(const uint8_t*, size_t) override { return true; }
        } sink;
        failed += reader->readData(sink, nullptr, &err) != engine::DataResult::Ok;
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace norvane::test
