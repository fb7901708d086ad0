// Component behaviour: required events, file specifications, where extracted files may land,
// overwrite questions, the nested tar of a gzip file, and opening an entry with TZipRun.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "engine/components/ziprun.h"
#include "engine/model/file_spec.h"

#include <sys/stat.h>

#include <cstdlib>

namespace norvane::test {
namespace {

// Activate returns -1 and reports exactly one error, 25270, whose extended text names the missing
// event; OnActivate never fires.
TEST(Lister, ReadingWithoutOnReadFailsWith25270) {
    TempDir dir;
    WriteFile(dir / "a.zip", MakeStoredZip({{"a.txt", "x"}}));
    TZipTV tv;
    tv.SetArchiveFile(dir / "a.zip");
    std::vector<ErrorEvent> errors;
    tv.OnError = [&](TArcComponent&, const std::string& f, const std::string& x, const std::string&, int c) {
        errors.push_back({c, f, x});
    };
    bool activated = false;
    tv.OnActivate = [&](TArcComponent&) { activated = true; };
    EXPECT_EQ(tv.Activate(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 25270);
    EXPECT_EQ(errors[0].extended, "OnRead");
    EXPECT_FALSE(activated);
}

// ArcType follows each SetArchiveFile: a real zip gives atZip, and a missing path or an empty
// string resets it to atNA instead of keeping the earlier type.
TEST(Lister, AssigningAMissingFileClearsTheType) {
    TempDir dir;
    WriteFile(dir / "a.zip", MakeStoredZip({{"a.txt", "x"}}));
    TZipTV tv;
    tv.SetArchiveFile(dir / "a.zip");
    EXPECT_EQ(tv.ArcType(), atZip);
    tv.SetArchiveFile(dir / "gone.zip");
    EXPECT_EQ(tv.ArcType(), atNA);
    tv.SetArchiveFile("");
    EXPECT_EQ(tv.ArcType(), atNA);
}

TEST(FileSpec, PatternsMatchLikeTheWindowSendsThem) {
    struct Case {
        std::vector<std::string> spec;
        const char* name;
        bool recurse;
        bool match;
    };
    // Each case gives the spec, an archive name with '/' separators, whether recursion is on, and
    // the expected answer; backslash specs are matched against slash-separated names.
    const Case cases[] = {
        {{"*.*"}, "a", true, true},
        {{"*.*"}, "dir/sub/a.txt", true, true},
        {{"*.*"}, "dir/a.txt", false, false},       // no recursion: top level only
        {{"*.txt"}, "dir/a.txt", true, true},
        {{"*.txt"}, "dir/a.txb", true, false},
        {{"dir\\a.txt"}, "dir/a.txt", false, true},  // the window's selection form
        {{"dir\\a.txt"}, "dir/b.txt", true, false},
        {{"dir\\*.*"}, "dir/sub/x", true, true},    // a selected folder takes its subfolders
        {{"dir\\*.*"}, "dir/sub/x", false, false},
        {{"dir\\*.*"}, "dirx/a", true, false},
        {{"dir\\"}, "dir/a", false, true},
        {{"a?.c"}, "ab.c", true, true},
        {{"A.TXT"}, "a.txt", true, false},          // names on Linux differ by case
        {{"x", "y*"}, "yz", true, true},
        {{}, "anything/at/all", false, true},
    };
    // The message shows the name and how many patterns the spec has, since the patterns themselves
    // are not printed.
    for (const Case& c : cases)
        EXPECT_EQ(engine::MatchesFileSpec(c.spec, c.name, c.recurse), c.match) << c.name << " / " << c.spec.size();
}

// Each ".." part is dropped rather than resolved, and a leading root or drive letter is stripped,
// so "ok/../../dots.txt" lands as ok/dots.txt and "C:\windows\drive.txt" as windows/drive.txt.
TEST(Extraction, HostileNamesStayInsideTheDestination) {
    TempDir dir;
    const std::string archive = dir / "evil.zip";
    WriteFile(archive, MakeStoredZip({
                           {"../../escaped.txt", "1"},
                           {"/etc/absolute.txt", "2"},
                           {"C:\\windows\\drive.txt", "3"},
                           {"ok/../../dots.txt", "4"},
                           {"inside-link", "ok/target.txt", S_IFLNK | 0777},
                           {"outside-link", "../../../etc", S_IFLNK | 0777},
                           {"absolute-link", "/etc", S_IFLNK | 0777},
                           {"dirlink", "ok", S_IFLNK | 0777},
                           {"dirlink/through.txt", "5"},
                           {"ok/target.txt", "6"},
                       }));
    const std::string dest = dir / "out";
    TUnZip unzip;
    const Extraction x = RunExtractor(unzip, archive, dest);
    const auto tree = HashTree(dest);
    // HashTree reports a link as "link:" plus its target; outside-link, absolute-link and
    // dirlink/through.txt must not appear at all.
    const std::map<std::string, std::string> expected = {
        {"escaped.txt", Sha256Hex("1")},
        {"etc/absolute.txt", Sha256Hex("2")},
        {"windows/drive.txt", Sha256Hex("3")},
        {"ok/dots.txt", Sha256Hex("4")},
        {"inside-link", "link:ok/target.txt"},
        {"dirlink", "link:ok"},
        {"ok/target.txt", Sha256Hex("6")},
    };
    EXPECT_EQ(tree, expected);
    // Links that lead out are skipped with an error; nothing is written through any link.
    int skipped = 0, refused = 0;
    // 26800 marks a skipped link, expected for outside-link and absolute-link; 25237 is expected
    // for the single file whose path runs through dirlink.
    for (const ErrorEvent& e : x.errors) {
        skipped += e.code == 26800;
        refused += e.code == 25237 && e.fileName == "dirlink/through.txt";
    }
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(refused, 1);
    struct stat st {};
    // stat checks that nothing landed beside dest; lstat checks that not even a dangling link
    // named outside-link was made.
    EXPECT_NE(::stat((dir / "escaped.txt").c_str(), &st), 0);
    EXPECT_NE(::lstat((dest + "/outside-link").c_str(), &st), 0);
}

TEST(Extraction, ExistingFilesFollowTheOverwriteSettings) {
    TempDir dir;
    const std::string archive = dir / "a.zip";
    WriteFile(archive, MakeStoredZip({{"f.txt", "new"}, {"g.txt", "new"}}));
    const std::string dest = dir / "out";
    // Run before each block because the previous block may have overwritten both files.
    auto prepare = [&] {
        WriteFile(dest + "/f.txt", "old");
        WriteFile(dest + "/g.txt", "old");
    };
    {
        prepare();
        TUnZip x;
        x.OverwriteMode = omSkip;
        // With omSkip both files already exist, so nothing is extracted and the count is 0.
        EXPECT_EQ(RunExtractor(x, archive, dest).count, 0);
        EXPECT_EQ(ReadFile(dest + "/f.txt"), "old");
    }
    {
        prepare();
        TUnZip x;
        x.OverwriteMode = omOverwrite;
        EXPECT_EQ(RunExtractor(x, archive, dest).count, 2);
        EXPECT_EQ(ReadFile(dest + "/f.txt"), "new");
    }
    {
        prepare();
        TUnZip x;
        // The handler is asked once per existing file, in archive order: f.txt is sent to a new
        // name with omOverwrite, g.txt is skipped, so only one file is written and both old files
        // stay.
        x.ConfirmOverwrites = true;
        std::vector<std::string> asked;
        x.OnFileExists = [&](TArcComponent& s, const std::string& file, std::string& newName, TOverwriteMode& mode) {
            asked.push_back(file);
            EXPECT_EQ(s.CurrentEntry().UnpackedSize, 3u);  // the prompt shows the entry's size
            if (file.ends_with("f.txt")) {
                newName = dest + "/renamed.txt";
                mode = omOverwrite;
            } else {
                mode = omSkip;
            }
        };
        EXPECT_EQ(RunExtractor(x, archive, dest).count, 1);
        EXPECT_EQ(asked, (std::vector<std::string>{dest + "/f.txt", dest + "/g.txt"}));
        EXPECT_EQ(ReadFile(dest + "/renamed.txt"), "new");
        EXPECT_EQ(ReadFile(dest + "/f.txt"), "old");
        EXPECT_EQ(ReadFile(dest + "/g.txt"), "old");
    }
}

TEST(Extraction, SelectedEntriesOnlyAndFlatWithoutStoredDirs) {
    TempDir dir;
    const std::string archive = dir / "a.zip";
    WriteFile(archive, MakeStoredZip({{"d/", ""}, {"d/a.txt", "a"}, {"d/e/b.txt", "b"}, {"c.txt", "c"}}));
    TUnZip x;
    x.FileSpec = {"d\\*.*"};
    x.UseStoredDirs = false;
    const std::string dest = dir / "out";
    // "d\*.*" with recursion selects d's two files and leaves out c.txt; the stored "d/" entry is
    // not counted, and with UseStoredDirs false d/e/b.txt lands as b.txt.
    EXPECT_EQ(RunExtractor(x, archive, dest).count, 2);
    EXPECT_EQ(HashTree(dest), (std::map<std::string, std::string>{{"a.txt", Sha256Hex("a")}, {"b.txt", Sha256Hex("b")}}));
}

TEST(Extraction, ExtractorRefusesTypesOfOtherFormats) {
    TempDir dir;
    WriteFile(dir / "a.zip", MakeStoredZip({{"a.txt", "x"}}));
    TUnTar untar;
    // A tar extractor given a zip extracts nothing and reports exactly one error, 25244.
    const Extraction x = RunExtractor(untar, dir / "a.zip", dir / "out");
    EXPECT_EQ(x.count, 0);
    ASSERT_EQ(x.errors.size(), 1u);
    EXPECT_EQ(x.errors[0].code, 25244);
}

TEST(GZip, TarInsideIsBrowsedAsThatTar) {
    if (!HaveTool("tar") || !HaveTool("gzip")) GTEST_SKIP();
    TempDir dir;
    WriteFile(dir / "src/one.txt", "one");
    WriteFile(dir / "src/sub/two.txt", "two");
    // Two gzip members, as when tar output is compressed in pieces: one stream all the same.
    ASSERT_TRUE(Shell("cd " + dir.path() + "/src && tar -cf ../pack.tar one.txt sub && cd .. && "
                      "(head -c 700 pack.tar | gzip > pack.gz; tail -c +701 pack.tar | gzip >> pack.gz)"));
    const Listing l = List(dir / "pack.gz");
    EXPECT_EQ(l.type, atTarGZip);
    // The name is compared with its trailing padding spaces.
    EXPECT_STREQ(ArchiveTypeName(l.type), "TarGzip   ");
    EXPECT_GE(IndexOf(l, "one.txt"), 0);
    EXPECT_GE(IndexOf(l, "sub/two.txt"), 0);

    // Extracted and tested in one pass: nothing but the tar's files lands anywhere.
    TempDir out, tmp;
    // TMPDIR points at an empty folder during extraction and testing and is then restored or
    // unset, so any scratch file placed through TMPDIR shows up in the check on tmp below.
    const char* oldTmp = std::getenv("TMPDIR");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    std::unique_ptr<TUnBase> x = NewExtractorFor(l.type);
    ASSERT_TRUE(x);
    const Extraction e = RunExtractor(*x, dir / "pack.gz", out.path());
    TZipCheck check;
    // An empty destination makes TZipCheck test without writing; crcPass should hold one result
    // for each of the two files.
    const Extraction t = RunExtractor(check, dir / "pack.gz", "");
    oldTmp ? ::setenv("TMPDIR", oldTmp, 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(e.errors.empty());
    EXPECT_EQ(HashTree(out.path()), (std::map<std::string, std::string>{{"one.txt", Sha256Hex("one")},
                                                                        {"sub/two.txt", Sha256Hex("two")}}));
    EXPECT_TRUE(HashTree(tmp.path()).empty());
    EXPECT_TRUE(t.errors.empty());
    EXPECT_EQ(t.crcPass.size(), 2u);

    // Damage in the compressed data is reported, not passed over: a flipped byte fails the
    // gzip checksum, a cut file ends early.
    const std::string packed = ReadFile(dir / "pack.gz");
    std::string flipped = packed;
    // A gzip member ends with 8 bytes of CRC and length, so 12 bytes from the end lies in the last
    // member's compressed data.
    flipped[packed.size() - 12] ^= 0x20;
    WriteFile(dir / "flipped.tgz", flipped);
    WriteFile(dir / "cut.tgz", packed.substr(0, packed.size() - 30));
    for (const char* name : {"flipped.tgz", "cut.tgz"}) {
        TZipCheck damaged;
        const Extraction d = RunExtractor(damaged, dir / name, "");
        // Damage counts as reported if any error was raised or any entry failed its CRC.
        bool failed = !d.errors.empty();
        for (const auto& [entry, pass] : d.crcPass) failed = failed || !pass;
        EXPECT_TRUE(failed) << name;
    }
}

TEST(GZip, OtherContentStaysOneEntryAndTheNestedTarOfferRemains) {
    if (!HaveTool("tar") || !HaveTool("gzip")) GTEST_SKIP();
    TempDir dir;
    WriteFile(dir / "note.txt", std::string(2000, 'n'));
    ASSERT_TRUE(Shell("cd " + dir.path() + " && gzip -k note.txt"));
    // A gzip holding plain text lists as atGZip with one entry, named after the file without
    // ".gz".
    const Listing plain = List(dir / "note.txt.gz");
    EXPECT_EQ(plain.type, atGZip);
    ASSERT_EQ(plain.entries.size(), 1u);
    EXPECT_EQ(plain.entries[0].FileName, "note.txt");

    // A caller that reads a tar.gz as plain gzip still gets the tar offered, as before.
    WriteFile(dir / "src/one.txt", "one");
    ASSERT_TRUE(Shell("cd " + dir.path() + "/src && tar -czf ../pack.tar.gz one.txt"));
    // With the type forced to atGZip, pack.tar is written into out and offered once through
    // OnNestedTarFile; answering true leaves only the tar's files, false leaves pack.tar itself.
    for (bool answer : {false, true}) {
        TUnGZip ungz;
        std::vector<std::string> offered;
        ungz.OnNestedTarFile = [&](TArcComponent&, const std::string& file, bool& doUnTar) {
            offered.push_back(file);
            doUnTar = answer;
        };
        TempDir out;
        ungz.SetArchiveFile(dir / "pack.tar.gz");
        ungz.SetArcType(atGZip);
        ungz.ExtractDir = out.path();
        ungz.FileSpec = {"*.*"};
        ungz.Extract();
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0], out / "pack.tar");
        const auto tree = HashTree(out.path());
        if (answer) EXPECT_EQ(tree, (std::map<std::string, std::string>{{"one.txt", Sha256Hex("one")}}));
        else EXPECT_TRUE(tree.count("pack.tar"));
    }
}

TEST(ZipRun, ExtractsTheEntryAndPassesItsPathAsOneArgument) {
    TempDir dir;
    // The name holds quotes, a semicolon, $(...) and &, so a shell parsing the command line would
    // create a file named pwned.
    const std::string name = "it's \"quoted\"; $(touch pwned) & more.txt";
    WriteFile(dir / "a.zip", MakeStoredZip({{"sub/" + name, "payload"}, {"other.txt", "x"}}));
    // The opener records its arguments, one per line.
    const std::string opener = dir / "opener.sh";
    // The opener writes each argument on its own line, so a file holding exactly the extracted
    // path and one newline shows it got a single argument.
    WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.path() + "/args\"\n");
    ::chmod(opener.c_str(), 0755);
    std::string extracted;
    {
        TZipRun run;
        run.Opener = opener;
        run.SetArchiveFile(dir / "a.zip");
        ASSERT_TRUE(run.Run("sub\\" + name));
        extracted = run.ExtractedFile();
        EXPECT_EQ(ReadFile(dir / "args"), extracted + "\n");
        EXPECT_EQ(ReadFile(extracted), "payload");
        EXPECT_EQ(extracted.substr(extracted.rfind('/') + 1), name);  // UseStoredDirs false: no folder
        struct stat st {};
        EXPECT_NE(::stat((dir / "pwned").c_str(), &st), 0);
        // Run returns false for a name that is not in the archive.
        EXPECT_FALSE(run.Run("missing.txt"));
    }
    struct stat st {};
    EXPECT_NE(::stat(extracted.c_str(), &st), 0);  // the private folder goes with the component
}

}  // namespace
}  // namespace norvane::test
