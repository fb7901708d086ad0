// What the user is told about damage: every verb that meets it says so, a damaged entry leaves no
// file (and a file it would have replaced keeps its bytes), links lead nowhere outside the
// destination even through other links, and an extraction that cannot fit is refused up front.
// ZIP damage is judged beside unzip -t and 7z t.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "engine/components/comp_zip.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <zlib.h>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// How each verb took an archive: the lister's errors, the test's errors and failed checks, the
// extraction's errors and failed checks.
struct Verdicts {
    bool listed = false, tested = false, extracted = false;  // true: damage reported
};

bool ReportedDamage(const Extraction& x) {
    bool failed = !x.errors.empty();
    for (const auto& [name, pass] : x.crcPass) failed = failed || !pass;
    return failed;
}

Verdicts RunEveryVerb(const std::string& archive, const std::string& dest) {
    Verdicts v;
    v.listed = !List(archive).errors.empty();
    TZipCheck check;
    v.tested = ReportedDamage(RunExtractor(check, archive, ""));
    TUnBase extractor;
    extractor.OverwriteMode = omOverwrite;
    v.extracted = ReportedDamage(RunExtractor(extractor, archive, dest));
    return v;
}

// Every file below root except what the test put there itself.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(src / "one.txt", std::string(5000, 'a'));
        std::string text;
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the second file\n";
        WriteFile(src / "two.txt", text);
        WriteFile(src / "three.bin", std::string(3000, '\x07'));
    }
    TempDir src, work;
};

// A ZIP cut anywhere in its entries loses its central directory; the local headers give what is
// left, but the outcome is damage for every verb - as unzip -t and 7z t say too.
TEST_F(Damage, ZipCutInsideItsEntriesIsDamageForEveryVerb) {
    if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("7z")) GTEST_SKIP();
    const std::string whole = work / "whole.zip";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -X " + whole + " one.txt two.txt three.bin"));
    const std::string bytes = ReadFile(whole);
    std::vector<size_t> locals;
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 1))
        locals.push_back(at);
    ASSERT_EQ(locals.size(), 3u);
    std::vector<size_t> cuts;
    for (size_t local : {locals[1], locals[2]})
        for (size_t into : {0, 1, 4, 26, 29, 31, 45}) cuts.push_back(local + into);
    for (size_t cut : cuts) {
        const std::string archive = work / "cut.zip";
        WriteFile(archive, bytes.substr(0, cut));
        const bool unzipFails = !Shell("unzip -tqq " + archive + " >/dev/null 2>&1");
        const bool sevenFails = !Shell("7z t " + archive + " >/dev/null 2>&1");
        TempDir out;
        const Verdicts v = RunEveryVerb(archive, out.path());
        EXPECT_TRUE(unzipFails && sevenFails) << "cut at " << cut << ": the reference tools disagree";
        EXPECT_TRUE(v.listed && v.tested && v.extracted) << "cut at " << cut << ": list " << v.listed << " test "
                                                         << v.tested << " extract " << v.extracted;
    }
    TempDir out;
    const Verdicts intact = RunEveryVerb(whole, out.path());
    EXPECT_FALSE(intact.listed || intact.tested || intact.extracted);
}

// A damaged entry leaves nothing where it would have gone: an existing file the user agreed to
// replace keeps its bytes, and no temporary file is left beside it. Its sound neighbours land.
TEST_F(Damage, DamagedEntryLeavesNoFileAndKeepsTheFileItWouldReplace) {
    if (!HaveTool("zip") || !HaveTool("gzip")) GTEST_SKIP();
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -X -0 " + work.path() + "/stored.zip one.txt three.bin"));
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -X -9 " + work.path() + "/deflated.zip two.txt three.bin"));
    ASSERT_TRUE(Shell("(cd " + src.path() + " && gzip -c -n two.txt > " + work.path() + "/two.txt.gz)"));
    struct Case {
        const char* archive;
        const char* entry;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"stored.zip", "one.txt", [](std::string& b) { b[b.find("aaaa") + 100] = 'b'; }},
        {"deflated.zip", "two.txt", [](std::string& b) { b[b.find("two.txt") + 7 + 400] ^= 0x5A; }},
        {"two.txt.gz", "two.txt", [](std::string& b) { b[b.size() - 6] ^= 0x01; }},  // the stored CRC
        {"two.txt.gz", "two.txt", [](std::string& b) { b[b.size() / 2] ^= 0x10; }},
    };
    for (const Case& c : cases) {
        const std::string archive = work / (std::string("damaged-") + c.archive);
        std::string bytes = ReadFile(work / c.archive);
        ASSERT_GT(bytes.size(), 100u) << c.archive;
        c.damage(bytes);
        WriteFile(archive, bytes);
        TempDir out;
        WriteFile(out / c.entry, "the user's own file");
        TUnBase extractor;
        extractor.OverwriteMode = omOverwrite;
        const Extraction x = RunExtractor(extractor, archive, out.path());
        EXPECT_TRUE(ReportedDamage(x)) << c.archive;
        EXPECT_EQ(ReadFile(out / c.entry), "the user's own file") << c.archive;
        std::vector<std::string> expected = {c.entry};
        if (std::string(c.archive).ends_with(".zip")) expected.push_back("three.bin");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(out.path()), expected) << c.archive;
    }
}

// The gzip layer's CRC-32 cannot see a tar that was cut before it was compressed; the tar read
// through the gzip stream does, in the test and in the extraction.
TEST_F(Damage, TarGzWhoseTarIsCutFailsTheTest) {
    if (!HaveTool("tar") || !HaveTool("gzip")) GTEST_SKIP();
    ASSERT_TRUE(Shell("cd " + src.path() + " && tar -cf " + work.path() + "/all.tar one.txt two.txt three.bin"));
    const std::string tar = ReadFile(work / "all.tar");
    const size_t second = tar.find("two.txt") - 0;  // the name opens the second header
    for (size_t cut : {second + 100, second + 512 + 1000, tar.find("three.bin") + 600, tar.size()}) {
        WriteFile(work / "cut.tar", tar.substr(0, cut));
        ASSERT_TRUE(Shell("(gzip -c -n " + work.path() + "/cut.tar > " + work.path() + "/cut.tar.gz)"));
        TZipCheck check;
        const bool damaged = cut != tar.size();
        ASSERT_EQ(List(work / "cut.tar.gz").type, atTarGZip);
        EXPECT_EQ(ReportedDamage(RunExtractor(check, work / "cut.tar.gz", "")), damaged) << "cut at " << cut;
        TUnTar untar;
        TempDir out;
        EXPECT_EQ(ReportedDamage(RunExtractor(untar, work / "cut.tar.gz", out.path())), damaged) << "cut at " << cut;
    }
}

// An archive found past bytes that are no program: the bytes in front may be a first header too
// damaged to be recognised (here an LHA whose first method id lost its "-l").
TEST_F(Damage, ArchiveFoundPastBytesThatAreNoProgramIsDamage) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    const std::string sample = root ? std::string(root) + "/lha/lhasa/explzh_723/h1_subdir.lzh" : "";
    if (sample.empty() || !fs::exists(sample)) GTEST_SKIP() << "fixtures not present";
    TempDir out;
    EXPECT_FALSE(RunEveryVerb(sample, out.path()).listed);
    std::string bytes = ReadFile(sample);
    bytes[2] ^= 0x11;
    WriteFile(work / "first-header.lzh", bytes);
    TempDir out2;
    const Verdicts v = RunEveryVerb(work / "first-header.lzh", out2.path());
    EXPECT_TRUE(v.listed && v.tested && v.extracted) << v.listed << v.tested << v.extracted;
}

// Links are judged by where they lead on disk: through links made before them, and again at the
// end, when a link made later may have changed where an earlier one leads.
TEST(Links, TargetsAreResolvedThroughTheLinksOnDisk) {
    TempDir dir;
    const std::string archive = dir / "links.zip";
    WriteFile(archive, MakeStoredZip({
                           {"s1", ".", S_IFLNK | 0777},
                           {"etc", "s1/s1/s1/s1/s1/s1/s1/../../../../../../../etc", S_IFLNK | 0777},
                           {"d/e/later", "a/../../x", S_IFLNK | 0777},  // fine while d/e/a does not exist
                           {"d/e/a", "../..", S_IFLNK | 0777},          // fine itself, but now later climbs out
                           {"d/e/inside", "a/d", S_IFLNK | 0777},
                           {"d/f.txt", "inside"},
                       }));
    TUnZip unzip;
    const Extraction x = RunExtractor(unzip, archive, dir / "out");
    const auto tree = HashTree(dir / "out");
    const std::map<std::string, std::string> expected = {
        {"s1", "link:."},
        {"d/e/a", "link:../.."},
        {"d/e/inside", "link:a/d"},
        {"d/f.txt", Sha256Hex("inside")},
    };
    EXPECT_EQ(tree, expected);
    std::vector<std::string> refused;
    for (const ErrorEvent& e : x.errors)
        if (e.code == errSkippedFile) refused.push_back(e.fileName);
    EXPECT_EQ(refused, (std::vector<std::string>{"etc", "d/e/later"}));
}

// Positions of every record with the signature in bytes.
std::vector<size_t> RecordsAt(const std::string& bytes, const char* signature) {
    std::vector<size_t> at;
    for (size_t p = bytes.find(signature, 0, 4); p != std::string::npos; p = bytes.find(signature, p + 1, 4))
        at.push_back(p);
    return at;
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Entries own their bytes: central records that share one local header (a bomb that writes one
// entry's data over and over), a local header that names another file, data that runs into the
// next entry - each is refused, the archive is reported as damaged, and the updater will not
// copy such an archive.
TEST(ZipEntries, ThatDoNotOwnTheirBytesAreRefused) {
    TempDir dir;
    const std::string payload(64 << 10, 'z');
    std::vector<ZipItem> named, same;
    for (int i = 0; i < 100; ++i) {
        named.push_back({"copy" + std::to_string(i) + ".txt", i ? "x" : payload});
        same.push_back({"same.txt", i ? "x" : payload});
    }
    struct Case {
        const char* what;
        std::string bytes;
        size_t mostBytesWritten;
        bool unzipFails = true;  // unzip -t, beside us
    };
    std::vector<Case> cases;
    for (auto* items : {&named, &same}) {
        std::string bomb = MakeStoredZip(*items);
        for (size_t c : RecordsAt(bomb, "PK\x01\x02")) {
            PutLe32(bomb, c + 20, static_cast<uint32_t>(payload.size()));  // every entry: the first one's data
            PutLe32(bomb, c + 24, static_cast<uint32_t>(payload.size()));
            PutLe32(bomb, c + 16, static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                                                                 static_cast<uInt>(payload.size()))));
            PutLe32(bomb, c + 42, 0);
        }
        cases.push_back({items == &named ? "central records sharing one local header" : "same-named records sharing one",
                         bomb, payload.size()});
    }
    std::string renamed = MakeStoredZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    renamed[RecordsAt(renamed, "PK\x03\x04")[1] + 30] = 'x';  // the local header now says x.txt
    cases.push_back({"a local header naming another file", renamed, 5});
    std::string runsOn = MakeStoredZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    for (size_t field : {20, 24}) PutLe32(runsOn, RecordsAt(runsOn, "PK\x01\x02")[0] + field, 5 + 40);  // into b's header
    // unzip -t reads the local header's sizes here and passes it; the central directory, which the
    // listing shows, says otherwise.
    cases.push_back({"data running into the next entry", runsOn, 4, false});

    for (const Case& c : cases) {
        WriteFile(dir / "z.zip", c.bytes);
        if (HaveTool("unzip") && c.unzipFails) {
            EXPECT_FALSE(Shell("unzip -tqq " + dir.path() + "/z.zip")) << c.what << ": unzip -t passes it";
        }
        TempDir out;
        const Verdicts v = RunEveryVerb(dir / "z.zip", out.path());
        EXPECT_TRUE(v.tested && v.extracted) << c.what;
        uint64_t written = 0;
        for (const auto& f : fs::recursive_directory_iterator(out.path()))
            if (f.is_regular_file()) written += f.file_size();
        EXPECT_LE(written, c.mostBytesWritten) << c.what;
        TZip zip;
        zip.SetArchiveFile(dir / "z.zip");
        WriteFile(dir / "new.txt", "new");
        zip.FileSpec = {dir / "new.txt"};
        zip.OnRead = [](TArcComponent&, int, int) {};
        std::vector<int> codes;
        zip.OnError = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int code) {
            codes.push_back(code);
        };
        zip.Compress();
        EXPECT_FALSE(codes.empty()) << c.what << ": the update went ahead";
        EXPECT_EQ(ReadFile(dir / "z.zip"), c.bytes) << c.what;
    }
}

// A link is a file like any other when something is in the way: the user is asked, and it
// replaces the file only on a yes.
TEST(Links, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo) {
    TempDir dir;
    const std::string archive = dir / "links.zip";
    WriteFile(archive, MakeStoredZip({{"f", "g", S_IFLNK | 0777}, {"g", "new"}}));
    for (TOverwriteMode answer : {omSkip, omOverwrite}) {
        TempDir out;
        WriteFile(out / "f", "the user's own file");
        TUnZip unzip;
        unzip.ConfirmOverwrites = true;
        std::vector<std::string> asked;
        unzip.OnFileExists = [&](TArcComponent&, const std::string& file, std::string&, TOverwriteMode& mode) {
            asked.push_back(file);
            mode = answer;
        };
        RunExtractor(unzip, archive, out.path());
        EXPECT_EQ(asked, std::vector<std::string>{out / "f"});
        EXPECT_EQ(fs::is_symlink(out / "f"), answer == omOverwrite);
        if (answer == omSkip) {
            EXPECT_EQ(ReadFile(out / "f"), "the user's own file");
        }
    }
}

// The sizes the entries declare are weighed against the free space before anything is written.
TEST(FreeSpace, ExtractionThatCannotFitIsRefusedBeforeWriting) {
    TempDir dir;
    std::vector<ZipItem> items;
    for (int i = 0; i < 300; ++i) items.push_back({"f" + std::to_string(i), "x"});
    std::string bytes = MakeStoredZip(items);
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 1))
        for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = '\xF0';  // each declares almost 4 GiB
    WriteFile(dir / "big.zip", bytes);
    TUnZip unzip;
    const Extraction x = RunExtractor(unzip, dir / "big.zip", dir / "out");
    ASSERT_FALSE(x.errors.empty());
    EXPECT_EQ(x.errors[0].code, errNotEnoughSpace);
    EXPECT_EQ(x.count, 0);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace norvane::test
