// ZIP and JAR read through the components, against archives made by zip and 7z in the test.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "common/crc.h"

#include <fstream>

namespace norvane::test {
namespace {

// A file that compresses well but not trivially.
std::string SampleText(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
    return s;
}

class ZipTools : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, so no test in this fixture runs the archivers
        // when one of them is absent.
        if (!HaveTool("zip") || !HaveTool("7z")) GTEST_SKIP() << "zip or 7z missing";
        WriteFile(src / "docs/a.txt", SampleText(3000));
        WriteFile(src / "docs/empty.txt", "");
        std::string bin;
        // Fills 70000 bytes computed from i by a multiply and a shift of 13, truncated to char, so
        // b.bin is binary content rather than text.
        for (int i = 0; i < 70000; ++i) bin += static_cast<char>((i * 2654435761u) >> 13);
        WriteFile(src / "b.bin", bin);
    }
    // The reference that every extraction is compared against: HashTree of the untouched source
    // folder, holding a.txt, empty.txt and b.bin.
    std::map<std::string, std::string> Expected() { return HashTree(src.path()); }
    TempDir src, work;
};

// Each row pairs an archiver command line with the archive name it writes, so every compression
// method listed is round-tripped through the same checks.
TEST_F(ZipTools, EveryMethodExtractsWhatTheToolStored) {
    const std::pair<const char*, const char*> makers[] = {
        {"zip -q -r -X", "deflate.zip"},
        {"zip -q -r -X -Z bzip2", "bzip2.zip"},
        {"zip -q -r -X -0", "stored.zip"},
        {"7z a -bd -tzip -mm=Deflate64", "deflate64.zip"},
        {"7z a -bd -tzip -mm=LZMA", "lzma.zip"},
        {"7z a -bd -tzip -mm=BZip2", "7zbzip2.zip"},
    };
    for (const auto& [tool, name] : makers) {
        const std::string archive = work / name;
        // Running from inside src makes the stored paths relative, "docs/..." and "b.bin", which
        // is what HashTree of the output must match.
        ASSERT_TRUE(Shell("cd " + src.path() + " && " + tool + " " + archive + " docs b.bin")) << tool;
        const Listing l = List(archive);
        EXPECT_EQ(l.type, atZip) << name;
        EXPECT_TRUE(l.errors.empty()) << name;
        TUnZip unzip;
        TempDir out;
        const Extraction x = RunExtractor(unzip, archive, out.path());
        // Three files are written (a.txt, empty.txt, b.bin); the "docs/" directory entry is not
        // counted.
        EXPECT_EQ(x.count, 3) << name;
        // The conditional guards the errors[0] access, so a clean run prints nothing extra.
        EXPECT_TRUE(x.errors.empty()) << name << ": " << (x.errors.empty() ? "" : x.errors[0].extended);
        EXPECT_EQ(HashTree(out.path()), Expected()) << name;
        // Every per-entry CRC result that RunExtractor recorded must have passed.
        for (const auto& [entry, pass] : x.crcPass) EXPECT_TRUE(pass) << name << " " << entry;
    }
}

TEST_F(ZipTools, ListingReportsTheRecordTheWindowShows) {
    const std::string archive = work / "l.zip";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -r -X " + archive + " docs b.bin"));
    const Listing l = List(archive);
    // Four records: the three files plus the "docs/" directory entry that zip -r adds.
    ASSERT_EQ(l.result, 4);
    ASSERT_EQ(l.entries.size(), 4u);
    const int dir = IndexOf(l, "docs/"), file = IndexOf(l, "docs/a.txt"), empty = IndexOf(l, "docs/empty.txt");
    ASSERT_TRUE(dir >= 0 && file >= 0 && empty >= 0);
    EXPECT_TRUE(l.entries[dir].IsDirectory);
    EXPECT_NE(l.attributes[dir].find('d'), std::string::npos);
    EXPECT_EQ(l.attributes[file].find('d'), std::string::npos);
    const TArcEntry& a = l.entries[file];
    EXPECT_EQ(a.FileName, "docs/a.txt");
    EXPECT_EQ(a.UnpackedSize, SampleText(3000).size());
    EXPECT_LT(a.PackedSize, a.UnpackedSize);
    // Ratio() must agree with the ArchiveRatio helper on the same sizes; the next line then
    // requires a.txt to compress by more than 50.
    EXPECT_EQ(a.Ratio(), ArchiveRatio(a.UnpackedSize, a.PackedSize));
    EXPECT_GT(a.Ratio(), 50);
    // The listed CRC must equal a CRC-32 computed here over the same 3000-line text.
    EXPECT_EQ(a.CRC, crc32(SampleText(3000).data(), SampleText(3000).size()));
    // empty.txt has zero sizes, and its ratio is expected to be 0.
    EXPECT_EQ(l.entries[empty].Ratio(), 0);
    EXPECT_FALSE(a.Encrypted);
}

TEST_F(ZipTools, PasswordsFromTheListAndThePrompt) {
    const std::string trad = work / "trad.zip", aes = work / "aes.zip";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -r -X -P s3cret " + trad + " docs b.bin"));
    ASSERT_TRUE(Shell("cd " + src.path() + " && 7z a -bd -tzip -mem=AES256 -ps3cret " + aes + " docs b.bin"));
    for (const std::string& archive : {trad, aes}) {
        const Listing l = List(archive);
        const int file = IndexOf(l, "docs/a.txt");
        ASSERT_GE(file, 0);
        EXPECT_TRUE(l.entries[file].Encrypted);
        // Traditional ZIP encryption and AES give the same attribute string.
        EXPECT_EQ(l.attributes[file], "a__e_");

        {  // the list holds the right one after a wrong one: nobody is asked
            TUnZip unzip;
            // The wrong password comes first, so a pass proves the list is tried in order until
            // one works, without falling back to the prompt.
            unzip.Passwords = {"wrong", "s3cret"};
            int prompts = 0;
            unzip.OnGetPassword = [&](TArcComponent&, const std::string&, std::string&, bool&) { ++prompts; };
            TempDir out;
            const Extraction x = RunExtractor(unzip, archive, out.path());
            EXPECT_EQ(x.count, 3) << archive;
            EXPECT_EQ(prompts, 0);
            EXPECT_EQ(HashTree(out.path()), Expected());
        }
        {  // the prompt: a wrong answer is reported and asked again; the right one is kept for the rest
            TUnZip unzip;
            std::vector<std::string> asked;
            unzip.OnGetPassword = [&](TArcComponent&, const std::string& file, std::string& pw, bool& again) {
                asked.push_back(file);
                // The first answer is wrong and every later one is right; again = true keeps the
                // prompt going after the failure.
                pw = asked.size() == 1 ? "nope" : "s3cret";
                again = true;
            };
            TempDir out;
            const Extraction x = RunExtractor(unzip, archive, out.path());
            EXPECT_EQ(x.count, 3);
            // Exactly two prompts, one wrong answer and one right one, means the accepted password
            // is reused for the remaining encrypted files.
            EXPECT_EQ(asked.size(), 2u);
            ASSERT_FALSE(x.errors.empty());
            // The wrong answer leaves an error behind even though all three files are still
            // extracted.
            EXPECT_EQ(x.errors[0].code, 26517);  // "Invalid password"
            EXPECT_EQ(HashTree(out.path()), Expected());
        }
        {  // the user gives up: every encrypted file fails with "Password failed", nothing is written
            TUnZip unzip;
            int prompts = 0;
            unzip.OnGetPassword = [&](TArcComponent&, const std::string&, std::string&, bool& again) {
                ++prompts;
                // again = false gives up at the first prompt.
                again = false;
            };
            TempDir out;
            const Extraction x = RunExtractor(unzip, archive, out.path());
            EXPECT_EQ(x.count, 0);
            // Only one prompt for three encrypted files: after giving up, the remaining files fail
            // without asking again.
            EXPECT_EQ(prompts, 1);
            // One error for each of the three files, since all of them were encrypted with -P/-p.
            ASSERT_EQ(x.errors.size(), 3u);
            for (const ErrorEvent& e : x.errors) EXPECT_EQ(e.code, 26522);
            EXPECT_TRUE(HashTree(out.path()).empty());
        }
    }
}

TEST_F(ZipTools, EncryptedStoredEntryDoesNotCountTheCipherHeader) {
    WriteFile(work / "in/x.bin", std::string(88, 'x'));
    const std::string archive = work / "e.zip";
    // -0 stores the data uncompressed and -P encrypts it, so the packed size in the archive
    // includes the cipher header.
    ASSERT_TRUE(Shell("cd " + work.path() + "/in && zip -q -0 -X -P pw " + archive + " x.bin"));
    const Listing l = List(archive);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].PackedSize, 88u);  // 100 stored bytes less the 12-byte header
    // With the header subtracted, packed equals unpacked (88), so there is no saving and the ratio
    // is 0.
    EXPECT_EQ(l.entries[0].Ratio(), 0);
}

TEST_F(ZipTools, CommentOffsetAndTextAreKnownBeforeOnActivate) {
    const std::string archive = work / "c.zip";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -X " + archive + " b.bin"));
    // zip -z reads the archive comment from standard input; the expected length of 13 is "hello
    // comment" without echo's trailing newline.
    ASSERT_TRUE(Shell("echo 'hello comment' | zip -q -z " + archive));
    TZipTV tv;
    tv.SetArchiveFile(archive);
    int lengthAtActivate = -1;
    int64_t offsetAtActivate = -1;
    // The values are captured inside OnActivate, which proves they are already set before any
    // entries are read.
    tv.OnActivate = [&](TArcComponent&) {
        lengthAtActivate = tv.ZipCmntBufSize();
        offsetAtActivate = tv.ZipCmntOffset();
    };
    tv.OnRead = [](TArcComponent&, int, int) {};
    ASSERT_EQ(tv.Activate(), 1);
    EXPECT_EQ(lengthAtActivate, 13);
    EXPECT_GT(offsetAtActivate, 0);
    EXPECT_LT(offsetAtActivate, tv.ArchiveSize());
    EXPECT_EQ(tv.ZipComment(), "hello comment");
    // The offset points into the raw file bytes exactly where the comment text begins.
    EXPECT_EQ(ReadFile(archive).substr(static_cast<size_t>(offsetAtActivate), 13), "hello comment");
}

TEST_F(ZipTools, SelfExtractingZipIsReadByUnZipFromItsOffset) {
    const std::string zip = work / "p.zip", sfx = work / "setup.exe";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -r -X " + zip + " docs b.bin"));
    // A 4096-byte stub that starts with "MZ" and is padded with zeros; prepending it shifts the
    // whole archive 4096 bytes into the file.
    std::string stub = "MZ";
    stub.resize(4096, '\0');
    WriteFile(sfx, stub + ReadFile(zip));
    const Listing l = List(sfx);
    // The stub makes the listing report atZipExe, yet all four records are still found.
    EXPECT_EQ(l.type, atZipExe);
    EXPECT_EQ(l.entries.size(), 4u);
    TUnZip unzip;
    TempDir out;
    const Extraction x = RunExtractor(unzip, sfx, out.path());
    EXPECT_EQ(x.count, 3);
    EXPECT_EQ(HashTree(out.path()), Expected());
}

TEST_F(ZipTools, JarNameGivesJarTypeAndUnJarReadsIt) {
    const std::string jar = work / "lib.jar";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -r -X " + jar + " docs b.bin"));
    // The bytes are plain zip output, so the atJar type comes from the ".jar" name.
    EXPECT_EQ(List(jar).type, atJar);
    TUnJar unjar;
    TempDir out;
    EXPECT_EQ(RunExtractor(unjar, jar, out.path()).count, 3);
    EXPECT_EQ(HashTree(out.path()), Expected());
}

TEST_F(ZipTools, DamagedCentralDirectoryFallsBackToLocalHeaders) {
    const std::string archive = work / "d.zip";
    ASSERT_TRUE(Shell("cd " + src.path() + " && zip -q -r -X " + archive + " docs b.bin"));
    std::string bytes = ReadFile(archive);
    // The first central-directory signature; cutting the file there leaves only the local headers
    // and their data.
    const size_t cd = bytes.find("PK\x01\x02");
    ASSERT_NE(cd, std::string::npos);
    bytes.resize(cd);  // central directory and end record gone
    WriteFile(archive, bytes);

    TZipTV tv;
    tv.SetArchiveFile(archive);
    std::vector<THeaderTypeState> reported;
    // The handler records which header kinds were found and sets cancel = false so that reading
    // continues.
    tv.OnCorruptZipHeader = [&](TArcComponent&, THeaderTypeState found, bool& cancel) {
        reported.push_back(found);
        cancel = false;
    };
    int entries = 0;
    tv.OnRead = [&](TArcComponent&, int, int) { ++entries; };
    // All four entries, directory included, are recovered from the local headers alone.
    EXPECT_EQ(tv.Activate(), 4);
    // Reported once, with only htLocal in the set.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].contains(htLocal));
    EXPECT_FALSE(reported[0].contains(htCentral));
    EXPECT_FALSE(reported[0].contains(htEnding));

    // The window's extractor handler leaves Cancel alone unless only local headers remain.
    TUnZip unzip;
    // Declining to cancel lets extraction go on from the local headers.
    unzip.OnCorruptZipHeader = [](TArcComponent&, THeaderTypeState, bool& cancel) { cancel = false; };
    TempDir out;
    EXPECT_EQ(RunExtractor(unzip, archive, out.path()).count, 3);
    EXPECT_EQ(HashTree(out.path()), Expected());

    TUnZip refusing;
    // cancel = true stops the run: nothing is extracted and a single error is recorded.
    refusing.OnCorruptZipHeader = [](TArcComponent&, THeaderTypeState, bool& cancel) { cancel = true; };
    TempDir none;
    const Extraction stopped = RunExtractor(refusing, archive, none.path());
    EXPECT_EQ(stopped.count, 0);
    ASSERT_EQ(stopped.errors.size(), 1u);
    EXPECT_EQ(stopped.errors[0].code, 25259);
}

TEST_F(ZipTools, CorruptedDataFailsItsCrcCheck) {
    WriteFile(work / "in/s.txt", SampleText(10));
    const std::string archive = work / "crc.zip";
    ASSERT_TRUE(Shell("cd " + work.path() + "/in && zip -q -0 -X " + archive + " s.txt"));
    std::string bytes = ReadFile(archive);
    const size_t at = bytes.find("line 0 of");
    ASSERT_NE(at, std::string::npos);
    // The archive is stored (-0), so the text appears verbatim; at + 5 is the '0' after "line ",
    // and replacing it with 'X' changes the data but not the recorded CRC.
    bytes[at + 5] = 'X';
    WriteFile(archive, bytes);
    TZipCheck check;
    std::vector<std::pair<std::string, bool>> status;
    check.OnStatus = [&](TArcComponent&, const std::string& f, bool pass) { status.emplace_back(f, pass); };
    // An empty destination is passed; the test looks only at the count, the CRC result and the
    // OnStatus calls.
    const Extraction x = RunExtractor(check, archive, "");
    EXPECT_EQ(x.count, 1);
    // The entry is counted but its CRC check fails, and OnStatus reports the same failure once.
    EXPECT_FALSE(x.crcPass.at("s.txt"));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_FALSE(status[0].second);
}

}  // namespace
}  // namespace norvane::test
