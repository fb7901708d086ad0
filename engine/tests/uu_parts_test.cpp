// UU and XX files encoded in several parts decode as one file: the parts uuenview writes
// (name.001, name.002, ... with headers and blank lines between the data), parts named by a
// number elsewhere in the name, a missing part asked for through OnNextVolume, and damage inside a
// part, which must fail the entry rather than drop a line unnoticed.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include <filesystem>
#include <fstream>

namespace norvane::test {
namespace {

std::string SampleBytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

// The lines of one uuencoded text (the line breaks kept), made by uuencode.
std::vector<std::string> UuencodedLines(const TempDir& dir, const std::string& data, const std::string& name) {
    WriteFile(dir / name, data);
    EXPECT_TRUE(Shell("cd " + dir.path() + " && (uuencode " + name + " " + name + " > " + name + ".uu)"));
    const std::string text = ReadFile(dir / (name + ".uu"));
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < lines.size(); ++i) out += lines[i];
    return out;
}

TEST(UuParts, PartsWrittenByUuenviewDecodeAsOneFile) {
    if (!HaveTool("uuenview")) GTEST_SKIP() << "uuenview (uudeview) not installed";
    TempDir work;
    const std::string data = SampleBytes(40000);
    WriteFile(work / "data.bin", data);
    for (const char* kind : {"-u", "-x"}) {
        TempDir parts;
        ASSERT_TRUE(Shell(std::string("uuenview ") + kind + " -200 -od " + parts.path() + " " + work / "data.bin"));
        ASSERT_TRUE(std::ifstream(parts / "data.004").good()) << kind << ": expected four parts";
        const Listing l = List(parts / "data.001");
        EXPECT_EQ(l.type, atUUE) << kind;
        ASSERT_EQ(l.entries.size(), 1u) << kind;
        EXPECT_EQ(l.entries[0].UnpackedSize, data.size()) << kind;
        TUUDecode decoder;
        TempDir out;
        const Extraction x = RunExtractor(decoder, parts / "data.001", out.path());
        EXPECT_TRUE(x.errors.empty()) << kind << ": " << (x.errors.empty() ? "" : x.errors[0].extended);
        EXPECT_EQ(ReadFile(out / "data.bin"), data) << kind;
    }
}

TEST(UuParts, NumberAnywhereInTheNameAndPartsWithoutAFinalLineBreak) {
    if (!HaveTool("uuencode")) GTEST_SKIP() << "uuencode (sharutils) not installed";
    TempDir work;
    const std::string data = SampleBytes(9000);
    const std::vector<std::string> lines = UuencodedLines(work, data, "x.bin");
    // part1.uue ends inside the data without its last line break; part2.uue starts right there.
    std::string first = Join(lines, 0, 100);
    first.pop_back();
    WriteFile(work / "part1.uue", first);
    WriteFile(work / "part2.uue", Join(lines, 100, 150));
    WriteFile(work / "part3.uue", "-- cut here, part 3 --\n\n" + Join(lines, 150, lines.size()));
    TUUDecode decoder;
    TempDir out;
    const Extraction x = RunExtractor(decoder, work / "part1.uue", out.path());
    EXPECT_TRUE(x.errors.empty());
    EXPECT_EQ(ReadFile(out / "x.bin"), data);
}

TEST(UuParts, AMissingPartIsAskedForAndWithoutItTheEntryFails) {
    if (!HaveTool("uuencode")) GTEST_SKIP() << "uuencode (sharutils) not installed";
    TempDir work;
    const std::string data = SampleBytes(6000);
    const std::vector<std::string> lines = UuencodedLines(work, data, "y.bin");
    WriteFile(work / "y.001", Join(lines, 0, 60));
    WriteFile(work / "moved-away", "\nsection 2\n\n" + Join(lines, 60, lines.size()));

    TUUDecode plain;
    TempDir out;
    const Extraction missing = RunExtractor(plain, work / "y.001", out.path());
    // The missing end is reported once, though the listing sees it before the decoding meets it.
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].code, errUnexpectedEof);
    EXPECT_FALSE(std::ifstream(out / "y.bin").good()) << "a partial file is left behind";

    TUUDecode asking;
    std::vector<std::string> asked;
    asking.OnNextVolume = [&](TArcComponent&, std::string& name, const std::string&, bool exists, bool& cancel) {
        asked.push_back(name);
        EXPECT_FALSE(exists);
        name = work / "moved-away";
        cancel = false;
    };
    TempDir out2;
    const Extraction found = RunExtractor(asking, work / "y.001", out2.path());
    EXPECT_EQ(asked, std::vector<std::string>{work / "y.002"});
    EXPECT_TRUE(found.errors.empty());
    EXPECT_EQ(ReadFile(out2 / "y.bin"), data);
}

TEST(UuParts, OtherTextInsideAPartIsDamageNotAPartBreak) {
    if (!HaveTool("uuencode")) GTEST_SKIP() << "uuencode (sharutils) not installed";
    TempDir work;
    const std::vector<std::string> lines = UuencodedLines(work, SampleBytes(6000), "z.bin");
    // A line replaced by text in the middle of part 1: decoding on would lose that line silently.
    WriteFile(work / "z.001", Join(lines, 0, 30) + "garbled line\n" + Join(lines, 31, 60));
    WriteFile(work / "z.002", Join(lines, 60, lines.size()));
    TUUDecode decoder;
    TempDir out;
    const Extraction x = RunExtractor(decoder, work / "z.001", out.path());
    ASSERT_FALSE(x.errors.empty());
    for (const auto& e : x.errors) EXPECT_EQ(e.code, errCorruptInput);
    EXPECT_EQ(x.count, 0);

    // A complete file is never joined with a numbered neighbour.
    WriteFile(work / "w.001", Join(lines, 0, lines.size()));
    WriteFile(work / "w.002", "begin 644 other\n`\nend\n");
    const Listing l = List(work / "w.001");
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].FileName, "z.bin");
}

// A block with a line that does not decode, or cut before its end line, is one fault: listing,
// extracting and testing each report it once, and the entry after it still decodes.
TEST(UuParts, ADamagedBlockIsReportedOnce) {
    const std::string good = EncodeUu("after the damage\n", "good.txt", false);
    for (const bool xx : {false, true}) {
        std::string damaged = EncodeUu(SampleBytes(400), "bad.bin", xx);
        const size_t line = damaged.find('\n', damaged.find('\n') + 1) + 1;  // the second data line
        const struct {
            const char* label;
            std::string text;
            int code;
        } cases[] = {
            {"bad line", damaged.substr(0, line) + "this is no encoded line\n" + damaged.substr(line) + good,
             errCorruptInput},
            {"no end line", good + damaged.substr(0, damaged.rfind("end")), errUnexpectedEof},
        };
        for (const auto& c : cases) {
            const std::string label = std::string(c.label) + (xx ? " (XX)" : " (UU)");
            TempDir work;
            WriteFile(work / "d.uue", c.text);
            const Listing l = List(work / "d.uue");
            ASSERT_EQ(l.errors.size(), 1u) << label;
            EXPECT_EQ(l.errors[0].code, c.code) << label;
            TUUDecode decoder;
            const Extraction x = RunExtractor(decoder, work / "d.uue", work / "out");
            ASSERT_EQ(x.errors.size(), 1u) << label;
            EXPECT_EQ(x.errors[0].code, c.code) << label;
            EXPECT_EQ(x.count, 1) << label;
            EXPECT_EQ(ReadFile(work / "out/good.txt"), "after the damage\n") << label;
            EXPECT_FALSE(std::filesystem::exists(work / "out/bad.bin")) << label;
            TZipCheck check;
            const Extraction t = RunExtractor(check, work / "d.uue", "");
            EXPECT_EQ(t.errors.size(), 1u) << label;
            EXPECT_EQ(t.count, 1) << label;
        }
    }
}

}  // namespace
}  // namespace norvane::test
