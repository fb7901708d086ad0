// Names stored in a code page the archive does not state, as bsdtar writes them (ZIP without the
// UTF-8 flag, ustar): each archive is read in its own code page, listed and extracted under the
// names it was made from; a code page the user names takes the place of the choice; and the ZIP
// writer finds the names the lister shows.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "engine/components/comp_zip.h"

namespace norvane::test {
namespace {

struct Sample {
    const char* charset;   // bsdtar's hdrcharset
    const char* expected;  // the code page the engine should choose
    std::vector<std::string> names;
};

const Sample kSamples[] = {
    {"CP936", "GBK", {"中文说明.txt", "资料/年度报告.doc"}},
    {"CP932", "CP932", {"新しいフォルダ/テスト.txt", "写真.jpg"}},
    {"CP866", "CP866", {"тест.txt", "Новая папка/отчет.doc"}},
    {"KOI8-R", "KOI8-R", {"привет.txt", "Мои документы/Рабочий стол.txt"}},
};

// An archive of the sample's files made by bsdtar in the given format, names in the charset.
std::string MakeArchive(const TempDir& dir, const Sample& s, const std::string& format, const std::string& name) {
    std::string list;
    for (const std::string& n : s.names) {
        WriteFile(dir / ("src/" + n), n);
        list += " '" + n + "'";
    }
    const std::string archive = dir / name;
    const std::string options = format == "zip" ? "zip:hdrcharset=" : "hdrcharset=";
    EXPECT_TRUE(Shell("cd " + dir / "src" + " && LANG=C.UTF-8 bsdtar -cf " + archive + " --format " + format +
                      " --options " + options + s.charset + list))
        << s.charset;
    return archive;
}

TEST(ArchiveNames, EachArchiveIsListedAndExtractedInItsCodePage) {
    if (!HaveTool("bsdtar")) GTEST_SKIP();
    for (const Sample& s : kSamples) {
        for (const char* format : {"zip", "ustar"}) {
            TempDir dir;
            const std::string archive = MakeArchive(dir, s, format, std::string("a.") + format);
            const Listing l = List(archive);
            EXPECT_EQ(l.nameEncoding, s.expected) << s.charset << " " << format;
            std::map<std::string, std::string> expected;
            for (const std::string& n : s.names) {
                EXPECT_GE(IndexOf(l, n), 0) << n << " in " << s.charset << " " << format;
                expected[n] = Sha256Hex(n);
            }
            std::unique_ptr<TUnBase> x = NewExtractorFor(l.type);
            ASSERT_TRUE(x);
            TempDir out;
            const Extraction e = RunExtractor(*x, archive, out.path());
            EXPECT_TRUE(e.errors.empty());
            EXPECT_EQ(HashTree(out.path()), expected) << s.charset << " " << format;
        }
    }
}

TEST(ArchiveNames, TheUsersCodePageTakesThePlaceOfTheChoice) {
    if (!HaveTool("bsdtar")) GTEST_SKIP();
    TempDir dir;
    const std::string archive = MakeArchive(dir, kSamples[2], "zip", "ru.zip");  // CP866
    // The same bytes read as Windows-1251: "тест" in CP866 is E2 A5 E1 E2.
    const Listing l = List(archive, "CP1251");
    EXPECT_EQ(l.nameEncoding, "CP1251");
    EXPECT_GE(IndexOf(l, "вҐбв.txt"), 0);
    TUnZip unzip;
    unzip.NameEncoding = "CP1251";
    TempDir out;
    RunExtractor(unzip, archive, out.path());
    EXPECT_EQ(HashTree(out.path()).count("вҐбв.txt"), 1u);
    // Names that are UTF-8 need no code page and none is reported.
    TempDir plain;
    WriteFile(plain / "u.zip", MakeStoredZip({{"plain.txt", "x"}, {"中文.txt", "y"}}));
    EXPECT_EQ(List(plain / "u.zip").nameEncoding, "");
}

TEST(ArchiveNames, TheZipWriterFindsTheNamesTheListerShows) {
    if (!HaveTool("bsdtar")) GTEST_SKIP();
    TempDir dir;
    const std::string archive = MakeArchive(dir, kSamples[2], "zip", "ru.zip");
    TZip zip;
    zip.SetArchiveFile(archive);
    zip.Switch = swDelete;
    zip.FileSpec = {"тест.txt"};
    zip.OnRead = [](TArcComponent&, int, int) {};
    EXPECT_EQ(zip.Compress(), 1);
    const Listing l = List(archive);
    ASSERT_EQ(l.entries.size(), 1u);  // the other file, its name still in CP866
    EXPECT_GE(IndexOf(l, "Новая папка/отчет.doc"), 0);
    EXPECT_EQ(l.nameEncoding, "CP866");
}

}  // namespace
}  // namespace norvane::test
