// norvane-cli as a user runs it: the built program in a subprocess on real folders, checking
// what lands on disk, the exit codes, and the answers to its questions given on stdin.
#include <gtest/gtest.h>

#include "cli_test_support.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace norvane::test;

// Result of one program run. exitCode stays -1 when the child did not exit normally, so it never
// equals any expected code. out and err hold everything captured from stdout and stderr.
struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

// Fixture on ScratchFolderTest. Its dir_ is the working folder of every run and also holds the
// .stdin, .stdout and .stderr files, so each run overwrites the previous run's captures.
class Cli : public ScratchFolderTest {
protected:

    // Runs norvane-cli in the test folder with stdin from the given text.
    CliRun run(const std::vector<std::string>& args, const std::string& input = "") {
        // Input goes through a file so the shell can redirect it. An empty input gives the program
        // end of file at its first read.
        WriteText(dir_ / ".stdin", input);
        // Every piece is shell-quoted, so arguments with spaces, newlines or control bytes reach
        // the program unchanged. The cd makes relative archive and output paths resolve inside
        // dir_.
        std::string command = "cd " + ShellQuote(dir_.string()) + " && " + ShellQuote(std::string(NORVANE_BIN_DIR) + "/norvane-cli");
        for (const std::string& a : args) command += " " + ShellQuote(a);
        command += " < .stdin > .stdout 2> .stderr";
        // std::system returns a wait status, not the exit code. WIFEXITED and WEXITSTATUS unpack
        // it.
        const int status = std::system(command.c_str());
        CliRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(dir_ / ".stdout");
        r.err = ReadText(dir_ / ".stderr");
        return r;
    }

    // A small tree with text, binary, an empty file, an already-compressed name and a subfolder.
    void makeTree(const fs::path& root) {
        // A fixed seed makes the noise identical on every run, so failures reproduce. The cast
        // keeps only the low byte of each draw.
        std::mt19937 rng(42);
        std::string noise(300000, '\0');
        for (char& c : noise) c = static_cast<char>(rng());
        std::string text;
        // 20000 short numbered lines make a large, highly repetitive text, in contrast to the
        // incompressible noise.
        for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the notes\n";
        WriteText(root / "notes.txt", text);
        WriteText(root / "data.bin", noise);
        WriteText(root / "empty.dat", "");
        // Only the name looks compressed. The content is the first 5000 noise bytes, not a real
        // zip.
        WriteText(root / "bundle.zip", noise.substr(0, 5000));
        WriteText(root / "docs" / "readme.txt", "read me\n");
        WriteText(root / "docs" / "sub" / "deep.c", "int main(void) { return 0; }\n");
    }

    // Gathers every regular file under root as a relative path and its contents, sorted, so two
    // trees compare equal exactly when they hold the same files with the same bytes. Iteration
    // order does not matter, and folders are not compared.
    static std::vector<std::pair<std::string, std::string>> treeFiles(const fs::path& root) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), root).string(), ReadText(e.path()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(Cli, AddsListsTestsAndExtractsATreeAtEveryLevel) {
    makeTree(dir_ / "tree");
    // Each level gets its own archive and output folder, t0.vqz with out0 through t3.vqz with
    // out3, so one level's results cannot mask another's.
    for (const char* level : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(std::string("level ") + level);
        const std::string archive = std::string("t") + level + ".vqz";
        ASSERT_EQ(run({"a", archive, "tree", "-l", level}).exitCode, 0);
        const CliRun listing = run({"l", archive});
        EXPECT_EQ(listing.exitCode, 0);
        EXPECT_NE(listing.out.find("tree/docs/sub/deep.c"), std::string::npos);
        // makeTree makes six regular files and three folders: tree, docs and docs/sub.
        EXPECT_NE(listing.out.find("6 files, 3 folders"), std::string::npos) << listing.out;
        EXPECT_EQ(run({"t", archive}).exitCode, 0);
        const std::string out = std::string("out") + level;
        ASSERT_EQ(run({"x", archive, "-o", out}).exitCode, 0);
        EXPECT_EQ(treeFiles(dir_ / out / "tree"), treeFiles(dir_ / "tree"));
    }
}

// The JSON must hold 9 entries, which is the six files plus the three folders counted in the plain
// listing.
TEST_F(Cli, JsonListingCarriesEveryEntry) {
    makeTree(dir_ / "tree");
    ASSERT_EQ(run({"a", "t.vqz", "tree"}).exitCode, 0);
    const CliRun r = run({"l", "t.vqz", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(run({"l", "--json", "t.vqz"}).out, r.out);  // options before the archive too
    WriteText(dir_ / "listing.json", r.out);
    // python's json module is the judge of the syntax.
    const int status = std::system(("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                    "assert len(d['entries'])==9; "
                                    "assert any(e['name']=='tree/notes.txt' and e['size']==" +
                                    std::to_string(fs::file_size(dir_ / "tree/notes.txt")) +
                                    " for e in d['entries'])\" " + ShellQuote((dir_ / "listing.json").string()))
                                       .c_str());
    // A nonzero status covers both unparsable JSON and a failed assert. The listing is printed to
    // show which.
    EXPECT_EQ(status, 0) << r.out;
}

TEST_F(Cli, SelectsWithPatternsAndFlattensWithE) {
    makeTree(dir_ / "tree");
    ASSERT_EQ(run({"a", "t.vqz", "tree"}).exitCode, 0);
    // The pattern has to take readme.txt directly under tree/docs while notes.txt stays out. x
    // keeps the stored path below the output folder.
    ASSERT_EQ(run({"x", "t.vqz", "-o", "sel", "tree/docs/*.txt"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir_ / "sel/tree/docs/readme.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sel/tree/notes.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "sel/tree/docs/sub/deep.c"));

    // e drops stored folders: deep.c from docs/sub and readme.txt from docs both land directly in
    // flat.
    ASSERT_EQ(run({"e", "t.vqz", "-o", "flat", "tree/docs"}).exitCode, 0);
    EXPECT_EQ(ReadText(dir_ / "flat/deep.c"), ReadText(dir_ / "tree/docs/sub/deep.c"));
    EXPECT_EQ(ReadText(dir_ / "flat/readme.txt"), "read me\n");

    // *.txt matches tree/notes.txt and also tree/docs/readme.txt, so the pattern is not tied to
    // one folder level. deep.c does not match.
    const CliRun deleted = run({"d", "t.vqz", "*.txt"});
    ASSERT_EQ(deleted.exitCode, 0);
    // It says what it did to each entry, and only that.
    EXPECT_NE(deleted.out.find("deleted   tree/notes.txt\n"), std::string::npos) << deleted.out;
    EXPECT_NE(deleted.out.find("deleted   tree/docs/readme.txt\n"), std::string::npos) << deleted.out;
    // The report must not borrow the extraction wording, nor mention deep.c, which the delete
    // leaves in place.
    EXPECT_EQ(deleted.out.find("extracted"), std::string::npos) << deleted.out;
    EXPECT_EQ(deleted.out.find("deep.c"), std::string::npos) << deleted.out;
    const CliRun listing = run({"l", "t.vqz"});
    EXPECT_EQ(listing.out.find(".txt"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("deep.c"), std::string::npos);
}

// The table expects 0 for success, help and version; 1 when an operation fails on valid arguments;
// 2 for usage errors; 3 for a missing archive; 4 for a file that is not an archive. Other tests
// add 4 for damaged data and 5 for a cancelled question.
TEST_F(Cli, ExitCodesTellTheCauseApart) {
    WriteText(dir_ / "plain.txt", "not an archive, just some words\n");
    // afile is an ordinary file. It serves as a source to add and, with -o, as a destination that
    // is not a folder.
    WriteText(dir_ / "afile", "x");
    ASSERT_EQ(run({"a", "good.vqz", "plain.txt"}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"l", "missing.vqz"}, 3},
        {{"x", "missing.vqz"}, 3},
        {{"t", "missing.vqz"}, 3},
        {{"d", "missing.vqz", "*.*"}, 3},
        {{"c", "missing.vqz", "hello"}, 3},
        {{"l", "plain.txt"}, 4},
        {{"t", "plain.txt"}, 4},
        {{"x", "plain.txt", "-o", "o"}, 4},
        {{"d", "plain.txt", "*.*"}, 4},
        {{"a", "plain.txt", "afile"}, 4},
        {{"a", "new.vqz", "no-such-file"}, 1},
        {{"x", "good.vqz", "-o", "afile"}, 1},
        {{}, 2},
        {{"z", "good.vqz"}, 2},
        {{"a", "good.vqz", "afile", "-l", "7"}, 2},
        {{"x", "good.vqz", "-y", "-n"}, 2},
        {{"d", "good.vqz"}, 2},
        {{"l", "good.vqz", "-o", "dir"}, 2},
        {{"x", "--help"}, 0},
        {{"--version"}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
        // Each failing code must come with a message on stderr. Successful runs may leave stderr
        // empty.
        if (c.exitCode != 0) {
            EXPECT_FALSE(r.err.empty()) << shown;
        }
    }
    // The failed add of no-such-file must not leave a partly created archive behind.
    EXPECT_FALSE(fs::exists(dir_ / "new.vqz"));
}

TEST_F(Cli, OverwriteQuestionsAreAnsweredOnStdin) {
    WriteText(dir_ / "src/a.txt", "archived a\n");
    WriteText(dir_ / "src/b.txt", "archived b\n");
    ASSERT_EQ(run({"a", "t.vqz", "src", "-m", "1"}).exitCode, 0);
    // Restores both local files before each case, so every answer sequence meets the same conflict
    // on a.txt and b.txt.
    const auto reset = [&] {
        WriteText(dir_ / "o/a.txt", "local a\n");
        WriteText(dir_ / "o/b.txt", "local b\n");
    };
    struct Case {
        std::string answers;
        std::vector<std::string> flags;
        int exitCode;
        std::string a, b;  // contents afterwards
    };
    // y and n answer one file each. a accepts this file and every later one. s and q both leave
    // the local files alone, but q ends with exit 5. End of input counts as no, and an unknown
    // answer is asked again. -y and -n answer without reading stdin, as the ignored y answers of
    // the last case show.
    const Case cases[] = {
        {"n\nn\n", {}, 0, "local a\n", "local b\n"},
        {"y\nn\n", {}, 0, "archived a\n", "local b\n"},
        {"a\n", {}, 0, "archived a\n", "archived b\n"},
        {"s\n", {}, 0, "local a\n", "local b\n"},
        {"q\n", {}, 5, "local a\n", "local b\n"},
        {"", {}, 0, "local a\n", "local b\n"},  // no answer: nothing is replaced
        {"maybe\ny\ny\n", {}, 0, "archived a\n", "archived b\n"},  // asked again until it fits
        {"", {"-y"}, 0, "archived a\n", "archived b\n"},
        {"y\ny\n", {"-n"}, 0, "local a\n", "local b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answers '" + c.answers + "'");
        reset();
        std::vector<std::string> args = {"x", "t.vqz", "-o", "o"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CliRun r = run(args, c.answers);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(ReadText(dir_ / "o/a.txt"), c.a);
        EXPECT_EQ(ReadText(dir_ / "o/b.txt"), c.b);
    }
}

TEST_F(Cli, RenameAnswerWritesUnderANewNameInsideTheDestination) {
    WriteText(dir_ / "src/a.txt", "archived a\n");
    ASSERT_EQ(run({"a", "t.vqz", "src/a.txt"}).exitCode, 0);
    WriteText(dir_ / "o/a.txt", "local a\n");
    WriteText(dir_ / "o/taken.txt", "taken\n");
    // An escaping name and an existing one are refused before the good one is taken.
    const CliRun r = run({"x", "t.vqz", "-o", "o"}, "r\n../outside.txt\ntaken.txt\nkept/a2.txt\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The original a.txt and the occupied taken.txt stay as they were. Only the third proposed
    // name is used, and its kept subfolder is created under o.
    EXPECT_EQ(ReadText(dir_ / "o/a.txt"), "local a\n");
    EXPECT_EQ(ReadText(dir_ / "o/taken.txt"), "taken\n");
    EXPECT_EQ(ReadText(dir_ / "o/kept/a2.txt"), "archived a\n");
    // outside.txt would land in dir_ itself, one level above the destination o.
    EXPECT_FALSE(fs::exists(dir_ / "outside.txt"));
}

TEST_F(Cli, RenameAnswerWritesBesideTheOriginal) {
    WriteText(dir_ / "src/docs/a.txt", "archived a\n");
    ASSERT_EQ(run({"a", "t.vqz", "src/docs"}).exitCode, 0);
    // Both archive kinds are checked. The zip is made only on the second pass, from the same
    // src/docs folder.
    for (const char* archive : {"t.vqz", "t.zip"}) {
        SCOPED_TRACE(archive);
        if (std::string(archive) == "t.zip") {
            ASSERT_EQ(run({"a", "t.zip", "src/docs"}).exitCode, 0);
        }
        fs::remove_all(dir_ / "o");
        WriteText(dir_ / "o/docs/a.txt", "local a\n");
        const CliRun r = run({"x", archive, "-o", "o"}, "r\nrenamed.txt\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadText(dir_ / "o/docs/a.txt"), "local a\n");
        EXPECT_EQ(ReadText(dir_ / "o/docs/renamed.txt"), "archived a\n");
        // A bare new name is placed in the conflicting file's folder o/docs, not at the root of
        // the output.
        EXPECT_FALSE(fs::exists(dir_ / "o/renamed.txt"));
    }
}

TEST_F(Cli, ReplaceQuestionOnAddingKeepsOrReplacesTheEntry) {
    WriteText(dir_ / "f.txt", "first version\n");
    ASSERT_EQ(run({"a", "t.vqz", "f.txt"}).exitCode, 0);
    // A byte copy of the archive, so the cancelled add can be checked to leave the file exactly as
    // it was.
    const std::string original = ReadText(dir_ / "t.vqz");
    WriteText(dir_ / "f.txt", "second, longer version\n");

    EXPECT_EQ(run({"a", "t.vqz", "f.txt"}, "q\n").exitCode, 5);
    EXPECT_EQ(ReadText(dir_ / "t.vqz"), original);  // cancelled: untouched
    // Answering n keeps the stored first version and still exits 0.
    EXPECT_EQ(run({"a", "t.vqz", "f.txt"}, "n\n").exitCode, 0);
    ASSERT_EQ(run({"x", "t.vqz", "-o", "o1"}).exitCode, 0);
    EXPECT_EQ(ReadText(dir_ / "o1/f.txt"), "first version\n");

    EXPECT_EQ(run({"a", "t.vqz", "f.txt"}, "y\n").exitCode, 0);
    ASSERT_EQ(run({"x", "t.vqz", "-o", "o2"}).exitCode, 0);
    EXPECT_EQ(ReadText(dir_ / "o2/f.txt"), "second, longer version\n");
}

TEST_F(Cli, CommentIsShownSetAndRemoved) {
    WriteText(dir_ / "f.txt", "content\n");
    ASSERT_EQ(run({"a", "t.vqz", "f.txt"}).exitCode, 0);
    const std::string original = ReadText(dir_ / "t.vqz");
    ASSERT_EQ(run({"c", "t.vqz", "first line\nsecond line"}).exitCode, 0);
    EXPECT_EQ(run({"c", "t.vqz"}).out, "first line\nsecond line\n");
    // - reads the comment text from stdin. The shown comment ends with a newline even though none
    // was given.
    ASSERT_EQ(run({"c", "t.vqz", "-"}, "from stdin").exitCode, 0);
    EXPECT_EQ(run({"c", "t.vqz"}).out, "from stdin\n");
    ASSERT_EQ(run({"c", "t.vqz", "--remove"}).exitCode, 0);
    EXPECT_EQ(run({"c", "t.vqz"}).out, "");
    // Setting and then removing the comment returns the archive to its bytes before any comment.
    EXPECT_EQ(ReadText(dir_ / "t.vqz"), original);
    // A 70000-character comment is refused with exit 1, an operation failure rather than a usage
    // error.
    EXPECT_EQ(run({"c", "t.vqz", std::string(70000, 'x')}).exitCode, 1);
}

TEST_F(Cli, DamagedDataIsReportedPerEntry) {
    WriteText(dir_ / "src/a.txt", std::string(5000, 'a'));
    WriteText(dir_ / "src/b.dat", std::string(5000, 'b'));
    // Level 0 is expected to store the bytes as they are, so the first run of 100 b bytes found
    // below lies inside b.dat's data.
    ASSERT_EQ(run({"a", "t.vqz", "src", "-l", "0"}).exitCode, 0);
    std::string bytes = ReadText(dir_ / "t.vqz");
    const size_t at = bytes.find(std::string(100, 'b'));
    ASSERT_NE(at, std::string::npos);
    // One byte, 50 into that run, is changed, so only b.dat's data is damaged and a.txt's stays
    // intact.
    bytes[at + 50] = 'X';
    WriteText(dir_ / "t.vqz", bytes);
    const CliRun r = run({"t", "t.vqz"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("BAD  src/b.dat"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("OK   src/a.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CRC-32"), std::string::npos) << r.out;
    // Extracting says so too: the damaged file is not written, the sound one is, the exit code fails.
    const CliRun x = run({"x", "t.vqz", "-o", "out", "-y"});
    // -y keeps the run from stopping at a question. Exit 1 marks the single failed entry while
    // a.txt is still written.
    EXPECT_EQ(x.exitCode, 1);
    EXPECT_NE(x.err.find("src/b.dat"), std::string::npos) << x.err;
    EXPECT_FALSE(fs::exists(dir_ / "out/src/b.dat"));
    EXPECT_EQ(ReadText(dir_ / "out/src/a.txt"), std::string(5000, 'a'));
}

TEST_F(Cli, StoredNamesCannotDriveTheTerminal) {
    // The name mixes ESC-led sequences, a BEL byte and the three bytes E2 80 AE.
    const std::string hostile = "evil\x1b]0;owned\x07\x1b[31mred\xe2\x80\xaetxt.exe";
    WriteText(dir_ / "src" / hostile, "x");
    ASSERT_EQ(run({"a", "t.vqz", "src"}).exitCode, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"l", "t.vqz"}, {"l", "t.vqz", "--json"}, {"t", "t.vqz"}, {"x", "t.vqz", "-o", "o"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        // Stdout and stderr of the listing, JSON, test and extract runs must all be free of those
        // raw bytes.
        for (const std::string& text : {r.out, r.err}) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << args[0];
            EXPECT_EQ(text.find('\x07'), std::string::npos) << args[0];
            EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << args[0];
        }
    }
    EXPECT_NE(run({"l", "t.vqz"}).out.find("evil\\x1b]0;owned\\x07\\x1b[31mred\\u202etxt.exe"), std::string::npos);
}

}  // namespace
