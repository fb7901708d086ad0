// The ACE reader where the shared samples alone do not show the behaviour: ACE's own order of
// Huffman codes, the exe and delta transforms of ACE 2.0, entries taken alone from a solid run,
// headers that fail their check, and the names of a volume set. The fixture test covers every
// shared sample; these use the fixtures too where a real archive is needed, and skip without them.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "engine/formats/ace/ace_decoder.h"
#include "engine/formats/ace/ace_huffman.h"
#include "engine/io/volumes.h"
#include "engine/model/error_codes.h"

#include <cstdlib>
#include <filesystem>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;
using namespace norvane::engine::ace;

std::string Fixture(const std::string& rel) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(std::string(root) + "/" + rel)) return {};
    return std::string(root) + "/" + rel;
}

TEST(AceHuffman, EqualWidthsTakeTheOrderOfAcesSortNotOfTheSymbols) {
    // Sorted by ACE's partitioning, widths {1,0,0,1,2,0,0} put symbol 3 before symbol 0: the
    // shorter codes go first, so symbol 3 owns the lowest codes (a canonical order would give them
    // to symbol 0).
    std::vector<uint8_t> widths = {1, 0, 0, 1, 2, 0, 0};
    std::vector<uint16_t> codes(4);
    ASSERT_TRUE(MakeAceCodes(2, 7, widths, codes));
    EXPECT_EQ(codes, (std::vector<uint16_t>{3, 3, 0, 0}));
    // Widths beyond the table's width are damage.
    std::vector<uint8_t> tooWide = {3, 1};
    EXPECT_FALSE(MakeAceCodes(2, 2, tooWide, codes));
}

TEST(AceFilters, ExeTargetsBecomeAbsoluteAndCutOperandsWait) {
    // A 32-bit call at offset 2 of a block that starts at file offset 100: target 0x1000 was
    // stored relative to its position (0x1000 + 102); a jump keeps 16 bits.
    std::vector<uint8_t> data = {0x90, 0x90, 0xE8, 0x66, 0x10, 0x00, 0x00, 0xE9, 0x10, 0x00, 0x90, 0x90, 0x90, 0xE8, 0x01};
    const size_t held = UnfilterExe(data.data(), data.size(), 100, true, false);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 2, data.begin() + 7), (std::vector<uint8_t>{0xE8, 0x00, 0x10, 0x00, 0x00}));
    const uint16_t jump = static_cast<uint16_t>(0x0010 - 107);
    EXPECT_EQ(data[8], jump & 0xFF);
    EXPECT_EQ(data[9], jump >> 8);
    EXPECT_EQ(held, 2u);  // the call at the end waits for its operand
    // At the end of the entry nothing waits and nothing past the end is touched.
    std::vector<uint8_t> tail = {0xE8, 0x01, 0x02};
    EXPECT_EQ(UnfilterExe(tail.data(), tail.size(), 0, true, true), 0u);
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xE8, 0x01, 0x02}));
}

TEST(AceFilters, DeltaUndoesSumsAndInterleavesPlanes) {
    // Two records of three bytes {10,20,30} {11,22,33} stored as planes {10,11} {20,22} {30,33},
    // each byte as the difference to the one before.
    const std::vector<uint8_t> planes = {10, 11, 20, 22, 30, 33};
    std::vector<uint8_t> data;
    uint8_t prev = 0;
    for (uint8_t b : planes) {
        data.push_back(static_cast<uint8_t>(b - prev));
        prev = b;
    }
    uint8_t last = 0;
    ASSERT_TRUE(UnfilterDelta(data, 3, &last));
    EXPECT_EQ(data, (std::vector<uint8_t>{10, 20, 30, 11, 22, 33}));
    std::vector<uint8_t> odd(5);
    EXPECT_FALSE(UnfilterDelta(odd, 3, &last));
    EXPECT_FALSE(UnfilterDelta(odd, 0, &last));
}

// Ace.method2-solid.ace: ACE 2.0, one solid run of three files (program, picture, text).
const std::map<std::string, std::string> kSolidFiles = {
    {"exe/test.exe", "8557928804f57ecc340b3bb38b095a3607474ec8deb0076f316fcfe02b562106"},
    {"jpg/test.jpg", "b251c7501fb0f55dd4a92feabe0a6f5733bc40a02679498155fae9b30138fc53"},
    {"Tect.txt.txt", "4d581d93d369f6e1c9b295ff38d82dabd577f927dfaf0c35818c015c85e322d9"},
};

TEST(AceReader, EntriesFromTheMiddleOfASolidRunDecodeAlone) {
    for (const char* sample : {"ace/sharpcompress/Ace.method2-solid.ace", "ace/sharpcompress/Ace.method1-solid.ace"}) {
        const std::string archive = Fixture(sample);
        if (archive.empty()) GTEST_SKIP() << "fixtures not present";
        for (const char* wanted : {"jpg/test.jpg", "Tect.txt.txt"}) {
            TUnACE ace;
            ace.FileSpec = {wanted};
            TempDir out;
            const Extraction x = RunExtractor(ace, archive, out.path());
            EXPECT_TRUE(x.errors.empty()) << sample << " " << wanted;
            EXPECT_EQ(HashTree(out.path()), (std::map<std::string, std::string>{{wanted, kSolidFiles.at(wanted)}}))
                << sample;
        }
    }
}

TEST(AceReader, DamagedHeadersAndDataAreReported) {
    const std::string original = Fixture("ace/sharpcompress/Ace.method2-solid.ace");
    if (original.empty()) GTEST_SKIP() << "fixtures not present";
    const std::string bytes = ReadFile(original);
    TempDir work;
    struct Case {
        const char* what;
        size_t offset;
        int code;
    };
    // The main header spans bytes 0-52; the first file's data starts at 176 (after two folders).
    const Case cases[] = {{"main header", 20, errHeaderCrc}, {"packed data", 2000, errDecompression}};
    for (const Case& c : cases) {
        std::string damaged = bytes;
        damaged[c.offset] = static_cast<char>(damaged[c.offset] ^ 0x5A);
        const std::string archive = work / (std::string(c.what) + ".ace");
        WriteFile(archive, damaged);
        TUnACE ace;
        const Extraction x = RunExtractor(ace, archive, work / c.what);
        bool found = false;
        for (const ErrorEvent& e : x.errors) found = found || e.code == c.code;
        bool anyPassed = false;
        for (const auto& [name, pass] : x.crcPass) anyPassed = anyPassed || (pass && name.find("exe") != std::string::npos);
        EXPECT_TRUE(found) << c.what;
        EXPECT_FALSE(anyPassed) << c.what << ": the damaged entry must not pass";
    }
}

TEST(AceVolumes, FollowTheLetteredExtensions) {
    TempDir work;
    for (const char* n : {"set.ace", "set.c00", "set.c01", "set.c03"}) WriteFile(work / n, "x");
    EXPECT_EQ(engine::AceVolumes(work / "set.ace"),
              (std::vector<std::string>{work / "set.ace", work / "set.c00", work / "set.c01"}));
    WriteFile(work / "UP.ACE", "x");
    WriteFile(work / "UP.C00", "x");
    EXPECT_EQ(engine::AceVolumes(work / "UP.ACE"), (std::vector<std::string>{work / "UP.ACE", work / "UP.C00"}));
}

}  // namespace
}  // namespace norvane::test
