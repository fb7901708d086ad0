// norvane-cli on the multi-format engine: the built program in a subprocess, with the reference
// tools reading what it writes and making what it reads.
#include <gtest/gtest.h>

#include "cli_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace norvane::test;

// Repeated 300 times in SetUp, this 27-character line plus its newline makes docs/a.txt 8400 bytes
// of highly repetitive text, so the formats' compressors have something to shrink.
const std::string kLine = "a line of compressible text";

// Each test gets a fresh scratch folder holding src/docs/a.txt and src/b.txt. Sh runs shell
// commands inside that folder, Cli runs the built norvane-cli there, and Out reads what the last
// of them printed.
class EngineCli : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // If the base SetUp failed its assertion, dir_ is still empty, and writing the sample
        // files would land relative to the current directory.
        if (HasFatalFailure()) return;
        std::string text;
        for (int i = 0; i < 300; ++i) text += kLine + "\n";
        WriteText(dir_ / "src/docs/a.txt", text);
        WriteText(dir_ / "src/b.txt", "bee\n");
    }

    // Exit status of a shell command run in the test folder (stdin empty, output kept in .out).
    int Sh(const std::string& command) {
        // The parentheses make the redirections cover a whole compound command such as "command -v
        // unzip && command -v tar". Stdin from /dev/null means any prompt reads end of input. .out
        // is overwritten on every call, so Out only ever holds the most recent command's output.
        const int status = std::system(("cd " + ShellQuote(dir_.string()) + " && (" + command +
                                        ") < /dev/null > .out 2>&1").c_str());
        // A command killed by a signal yields -1, which no test expects as an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Only the program path is quoted; args go to the shell as they are, so tests quote arguments
    // with spaces themselves, as in 'made by the test'.
    int Cli(const std::string& args) { return Sh(ShellQuote(std::string(NORVANE_BIN_DIR) + "/norvane-cli") + " " + args); }
    std::string Out() { return ReadText(dir_ / ".out"); }
};

TEST_F(EngineCli, WritesZipAndTarThatTheReferenceToolsRead) {
    if (Sh("command -v unzip && command -v tar") != 0) GTEST_SKIP();
    // Naming src/docs and src/b.txt stores them as docs/a.txt and b.txt: the parent folders of the
    // named paths are left out of the entry names.
    ASSERT_EQ(Cli("a new.zip src/docs src/b.txt"), 0) << Out();
    ASSERT_EQ(Sh("unzip -q -d unz new.zip"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "unz/docs/a.txt"), ReadText(dir_ / "src/docs/a.txt"));
    EXPECT_EQ(ReadText(dir_ / "unz/b.txt"), "bee\n");
    ASSERT_EQ(Cli("a new.tar src/docs"), 0) << Out();
    ASSERT_EQ(Sh("mkdir untar && tar -xf new.tar -C untar"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "untar/docs/a.txt"), ReadText(dir_ / "src/docs/a.txt"));

    // The c verb sets the archive comment; unzip -z prints it, so the text must appear in .out.
    ASSERT_EQ(Cli("c new.zip 'made by the test'"), 0) << Out();
    ASSERT_EQ(Sh("unzip -z new.zip"), 0);
    EXPECT_NE(Out().find("made by the test"), std::string::npos);
    // Naming the folder docs deletes every entry under it. The output must report the deletion and
    // must not report any extraction. unzip -Z1 then prints one name per line, leaving only b.txt.
    ASSERT_EQ(Cli("d new.zip docs"), 0) << Out();
    EXPECT_NE(Out().find("deleted   docs/a.txt"), std::string::npos) << Out();
    EXPECT_EQ(Out().find("extracted"), std::string::npos) << Out();
    ASSERT_EQ(Sh("unzip -Z1 new.zip"), 0);
    EXPECT_EQ(Out(), "b.txt\n");
}

TEST_F(EngineCli, ReadsWhatTheToolsWriteWithPasswordsAndFlatExtraction) {
    if (Sh("command -v 7z") != 0) GTEST_SKIP();
    // Running from src keeps the entry names docs/a.txt and b.txt. The entries are AES-256
    // encrypted with the password s3cret.
    ASSERT_EQ(Sh("cd src && 7z a -bd -tzip -mem=AES256 -ps3cret ../enc.zip docs b.txt"), 0) << Out();
    // Listing succeeds without a password, since only the entry data is encrypted.
    ASSERT_EQ(Cli("l enc.zip"), 0) << Out();
    EXPECT_NE(Out().find("docs/a.txt"), std::string::npos);

    // No terminal to ask on: the encrypted entries fail and nothing is written.
    EXPECT_EQ(Cli("x enc.zip -o none"), 1) << Out();
    EXPECT_FALSE(fs::exists(dir_ / "none/b.txt"));
    // A wrong password fails the same way as no password: exit 1 and no file written.
    EXPECT_EQ(Cli("x enc.zip -o wrong --password nope"), 1) << Out();
    EXPECT_FALSE(fs::exists(dir_ / "wrong/b.txt"));

    // e extracts without folders, so docs/a.txt lands as flat/a.txt.
    ASSERT_EQ(Cli("e enc.zip -o flat --password s3cret docs"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "flat/a.txt"), ReadText(dir_ / "src/docs/a.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "flat/b.txt"));  // only the folder that was named
    EXPECT_EQ(Cli("t enc.zip --password s3cret"), 0) << Out();
    // The --password=value form is accepted too, and options may come before the archive name.
    EXPECT_EQ(Cli("t --password=s3cret enc.zip"), 0) << Out();

    // Without -t, 7z writes its own format, unencrypted.
    ASSERT_EQ(Sh("cd src && 7z a -bd ../t.7z docs b.txt"), 0);
    ASSERT_EQ(Cli("x t.7z -o seven"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "seven/b.txt"), "bee\n");
}

TEST_F(EngineCli, AddsListsTestsExtractsAndDeletesBlakHoleAndCabinet) {
    // Both formats go through the same add, list, test, extract and delete cycle.
    for (const std::string archive : {"new.bh", "new.cab"}) {
        ASSERT_EQ(Cli("a " + archive + " src/docs src/b.txt"), 0) << archive << Out();
        ASSERT_EQ(Cli("l " + archive), 0) << Out();
        EXPECT_NE(Out().find("docs/a.txt"), std::string::npos) << archive;
        EXPECT_EQ(Cli("t " + archive), 0) << archive << Out();
        const std::string dest = "out-" + archive;
        ASSERT_EQ(Cli("x " + archive + " -o " + dest), 0) << Out();
        EXPECT_EQ(ReadText(dir_ / dest / "docs/a.txt"), ReadText(dir_ / "src/docs/a.txt")) << archive;
        ASSERT_EQ(Cli("d " + archive + " b.txt"), 0) << archive << Out();
        ASSERT_EQ(Cli("l " + archive), 0);
        EXPECT_EQ(Out().find("b.txt"), std::string::npos) << archive;
    }
    // The cabinet is checked by an outside tool only when cabextract is installed.
    if (Sh("command -v cabextract") == 0) {
        EXPECT_EQ(Sh("cabextract -t new.cab"), 0) << Out();
    }
    // BlakHole entries encrypted with a password; none given, nothing comes out.
    ASSERT_EQ(Cli("a enc.bh src/b.txt --password pw"), 0) << Out();
    // Only failure is required here, not a particular exit code.
    EXPECT_NE(Cli("x enc.bh -o none"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "none/b.txt"));
    ASSERT_EQ(Cli("x enc.bh -o opened --password pw"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "opened/b.txt"), "bee\n");
    // Cabinets cannot be encrypted: refused, not written plain.
    EXPECT_NE(Cli("a enc.cab src/b.txt --password pw"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "enc.cab"));
}

TEST_F(EngineCli, AddsToAndDeletesFromLhaArchivesThatLhasaReads) {
    // The lha command here is the reader that checks the archive norvane-cli writes.
    if (Sh("command -v lha") != 0) GTEST_SKIP();
    ASSERT_EQ(Cli("a new.lzh src/docs src/b.txt"), 0) << Out();
    ASSERT_EQ(Sh("lha t new.lzh"), 0) << Out();
    ASSERT_EQ(Sh("mkdir lhasa && cd lhasa && lha xq ../new.lzh"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "lhasa/docs/a.txt"), ReadText(dir_ / "src/docs/a.txt"));
    EXPECT_EQ(Cli("t new.lzh"), 0) << Out();
    // Deleting docs must remove a.txt while leaving b.txt extractable.
    ASSERT_EQ(Cli("d new.lzh docs"), 0) << Out();
    ASSERT_EQ(Cli("l new.lzh"), 0) << Out();
    EXPECT_EQ(Out().find("a.txt"), std::string::npos) << Out();
    ASSERT_EQ(Cli("x new.lzh -o out"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "out/b.txt"), "bee\n");
    EXPECT_FALSE(fs::exists(dir_ / "out/docs"));
}

TEST_F(EngineCli, ListsExtractsAndTestsArjAndZoo) {
    // The fixture archives come from the folder named in NORVANE_FIXTURES; the test is skipped
    // when that is unset or has no arj folder.
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(fs::path(root) / "arj")) GTEST_SKIP() << "fixtures not present";
    // Each sample is paired with a date that its listing must show.
    const std::pair<const char*, const char*> samples[] = {{"arj/unarc/method4.arj", "2024-05-16"},
                                                           {"zoo/unarc/default.zoo", "2024-05-16"}};
    for (const auto& [sample, date] : samples) {
        const std::string path = ShellQuote((fs::path(root) / sample).string());
        EXPECT_EQ(Cli("l " + path), 0) << sample << Out();
        EXPECT_NE(Out().find(date), std::string::npos) << sample << Out();
        EXPECT_EQ(Cli("t " + path), 0) << sample << Out();
        // Each sample extracts into a folder named after its stem, method4 and default, which the
        // comparison below relies on.
        ASSERT_EQ(Cli("x " + path + " -o " + fs::path(sample).stem().string()), 0) << sample << Out();
    }
    // The ARJ and ZOO samples hold the same text under names that differ only in case.
    EXPECT_EQ(ReadText(dir_ / "method4/LICENSE"), ReadText(dir_ / "default/license"));
    // A garbled entry opens with its password only.
    const std::string garbled = ShellQuote((fs::path(root) / "arj/unarc/license_crypted.arj").string());
    // Without a password the garbled entry gives exit 4, the code also expected below for
    // unrecognised and damaged input.
    EXPECT_EQ(Cli("t " + garbled), 4) << Out();
    EXPECT_EQ(Cli("t " + garbled + " --password secret"), 0) << Out();
}

TEST_F(EngineCli, AnExistingGzipFileIsReplacedOnlyWithAYes) {
    ASSERT_EQ(Cli("a one.gz src/b.txt"), 0) << Out();
    const std::string first = ReadText(dir_ / "one.gz");
    WriteText(dir_ / "src/b.txt", "a new bee\n");
    // With stdin empty, the overwrite question is answered no. The run still exits 0, and the
    // archive stays byte for byte the same.
    EXPECT_EQ(Cli("a one.gz src/b.txt"), 0) << Out();  // no answer on stdin: no
    EXPECT_EQ(ReadText(dir_ / "one.gz"), first);
    ASSERT_EQ(Cli("a one.gz src/b.txt -y"), 0) << Out();
    ASSERT_EQ(Sh("gzip -dc one.gz"), 0);
    EXPECT_EQ(Out(), "a new bee\n");
}

TEST_F(EngineCli, ExitCodesForMissingAndUnknownFiles) {
    // The exit codes are 3 for a missing file, 4 for a file of no known type, and 1 when the
    // format cannot be written.
    EXPECT_EQ(Cli("l missing.zip"), 3);
    WriteText(dir_ / "plain.dat", std::string(100, 'x'));
    EXPECT_EQ(Cli("l plain.dat"), 4);
    EXPECT_EQ(Cli("x plain.dat"), 4);
    EXPECT_EQ(Cli("a out.rar src"), 1);  // RAR is read-only
}

// A ZIP whose names bsdtar stored in CP866 without saying so: read in the code page the names
// suggest, or in the one --encoding names, for listing, extracting and deleting alike.
TEST_F(EngineCli, EncodingOptionNamesTheCodePageOfStoredNames) {
    if (Sh("command -v bsdtar") != 0) GTEST_SKIP() << "bsdtar is not installed";
    WriteText(dir_ / "ru/тест.txt", "one\n");
    WriteText(dir_ / "ru/отчет.txt", "two\n");
    // The names are stored in CP866 with no flag marking their encoding, so the reader must choose
    // a code page itself.
    ASSERT_EQ(Sh("cd ru && LANG=C.UTF-8 bsdtar -cf ../ru.zip --format zip --options zip:hdrcharset=CP866 "
                 "тест.txt отчет.txt"), 0) << Out();
    ASSERT_EQ(Cli("l ru.zip"), 0) << Out();
    // Without --encoding, the names must still come out right.
    EXPECT_NE(Out().find("тест.txt"), std::string::npos) << Out();
    // The same bytes read as Windows-1251: "тест" in CP866 is E2 A5 E1 E2.
    ASSERT_EQ(Cli("l --encoding cp1251 ru.zip"), 0) << Out();
    EXPECT_NE(Out().find("вҐбв.txt"), std::string::npos) << Out();
    EXPECT_EQ(Out().find("тест.txt"), std::string::npos) << Out();
    ASSERT_EQ(Cli("x ru.zip --encoding=CP1251 -o out"), 0) << Out();
    EXPECT_EQ(ReadText(dir_ / "out/вҐбв.txt"), "one\n");
    // The exit code is ignored: the check is that tест.txt survives, because the name looked up
    // under KOI8-R matches no entry.
    Cli("d ru.zip --encoding KOI8-R тест.txt");  // no entry has that name in KOI8-R
    ASSERT_EQ(Cli("l ru.zip"), 0) << Out();
    EXPECT_NE(Out().find("тест.txt"), std::string::npos) << Out();
    ASSERT_EQ(Cli("d ru.zip --encoding cp866 тест.txt"), 0) << Out();
    ASSERT_EQ(Cli("l ru.zip"), 0) << Out();
    EXPECT_EQ(Out().find("тест.txt"), std::string::npos) << Out();
    EXPECT_NE(Out().find("отчет.txt"), std::string::npos) << Out();
    // An unknown code page name gives exit 2.
    EXPECT_EQ(Cli("l --encoding no-such-page ru.zip"), 2);
}

// A ZIP cut inside its entries: the verbs read what is left, and every exit code says damage.
TEST_F(EngineCli, ExitCodesSayDamageWhenWhatIsLeftIsRead) {
    if (Sh("command -v zip") != 0) GTEST_SKIP();
    ASSERT_EQ(Sh("cd src && zip -q -r -X ../whole.zip docs b.txt"), 0);
    const std::string bytes = ReadText(dir_ / "whole.zip");
    // The search starts at offset 4 to skip the first local header at offset 0. Cutting ten bytes
    // into the second header keeps the first entry whole and drops everything after it, including
    // the central directory.
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    WriteText(dir_ / "cut.zip", bytes.substr(0, second + 10));
    EXPECT_EQ(Cli("l cut.zip"), 4);
    EXPECT_EQ(Cli("t cut.zip"), 4);
    // Extraction exits 1 rather than 4, and its output must mention the central directory.
    EXPECT_EQ(Cli("x cut.zip -o out -y"), 1);
    EXPECT_NE(Out().find("central directory"), std::string::npos) << Out();
}

}  // namespace
