// Sessions as the window and norvane-cli drive them: the questions a job asks through its
// observer (existing files and the rename answer, passwords, read-only archives, missing
// volumes, stopping), for both kinds where both ask, and the Vqz names that are bytes.
#include <gtest/gtest.h>

#include "session/archive_session.h"
#include "session/rename_target.h"
#include "session/vqz_session.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace norvane::session;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty string, so the
// checks below see "" rather than an error for files that were never written.
std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Creates any missing parent folders first, so fixtures can be written at deep paths such as
// src/docs/a.txt inside a fresh temporary directory; the file is truncated and written in binary
// mode.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Answers from a script and records what it was asked.
class ScriptedObserver : public SessionObserver {
public:
    std::vector<ConflictAnswer> conflictAnswers;  // in turn; then No
    std::vector<std::string> passwords;           // in turn; then no password
    bool writeReadOnly = false;
    std::function<bool(std::string&, bool)> nextVolume;
    int interruptAfterItems = -1;

    std::vector<Conflict> conflicts;
    std::vector<std::string> passwordQuestions, readOnlyQuestions, volumeQuestions;
    std::vector<std::string> done, failed;
    int started = 0;

    // The n-th question gets the n-th scripted answer; once the script runs out, a
    // default-constructed ConflictAnswer comes back. Each question is recorded first, so
    // conflicts.size() counts them all.
    ConflictAnswer askConflict(const Conflict& c) override {
        conflicts.push_back(c);
        return conflicts.size() <= conflictAnswers.size() ? conflictAnswers[conflicts.size() - 1] : ConflictAnswer{};
    }
    // Hands out passwords in order and returns false once the list is used up, which the session
    // takes as a refusal; an empty list therefore refuses the first question.
    bool askPassword(const std::string& entry, std::string& password) override {
        passwordQuestions.push_back(entry);
        if (passwordQuestions.size() > passwords.size()) return false;
        password = passwords[passwordQuestions.size() - 1];
        return true;
    }
    bool askWriteReadOnly(const std::string& archive) override {
        readOnlyQuestions.push_back(archive);
        return writeReadOnly;
    }
    // The requested name is recorded before nextVolume may overwrite it, so volumeQuestions keeps
    // the name the session asked for; without a nextVolume function the answer is false.
    bool askNextVolume(std::string& volume, bool exists) override {
        volumeQuestions.push_back(volume);
        return nextVolume && nextVolume(volume, exists);
    }
    void itemStarted(Step, const std::string&) override { ++started; }
    void itemDone(Step, const std::string& name, int64_t, int64_t) override { done.push_back(name); }
    void itemFailed(Step, const std::string& name, const std::string&) override { failed.push_back(name); }
    // With interruptAfterItems 0 the job reads as interrupted as soon as the first item has
    // started, with 1 after the second start, and with -1 never.
    bool interrupted() const override { return interruptAfterItems >= 0 && started > interruptAfterItems; }
};

class Sessions : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place and returns null on failure; ASSERT ends the test
    // before dir_ is used. Each test starts with two files whose contents "archived a" and
    // "archived b" the conflict test rebuilds from the file stem.
    void SetUp() override {
        char tmpl[] = "/tmp/norvane-session-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        WriteText(dir_ / "src/docs/a.txt", "archived a\n");
        WriteText(dir_ / "src/docs/b.txt", "archived b\n");
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner full rights on the temporary directory again before it is removed; the
        // error code overload keeps a failure here from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_);
    }

    // An archive of src/docs (stored as docs/...) made through a session.
    std::string make(const std::string& name, const std::string& password = {}) {
        const std::string archive = (dir_ / name).string();
        auto s = MakeSession(archive);
        s->setPassword(password);
        SessionObserver quiet;
        // The archive's kind follows from the extension through MakeSession, and adding the
        // src/docs folder stores docs/a.txt and docs/b.txt. EXPECT is used because gtest's ASSERT
        // macros only work in functions returning void.
        const Result r = s->add({(dir_ / "src/docs").string()}, AddSettings{}, quiet);
        EXPECT_TRUE(r.ok()) << r.message;
        return archive;
    }

    fs::path dir_;
};

TEST(RenameTarget, StaysBesideTheOriginal) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"docs/a.txt", "b.txt"}, "docs/b.txt"},
        {{"a.txt", "kept/a2.txt"}, "kept/a2.txt"},
        {{"/out/docs/a.txt", "x.txt"}, "/out/docs/x.txt"},
        {{"docs/a.txt", "sub/./c.txt"}, "docs/sub/c.txt"},
        {{"docs/a.txt", "../escape.txt"}, ""},
        {{"docs/a.txt", "sub/../../escape.txt"}, ""},
        {{"docs/a.txt", "/etc/passwd"}, ""},
        {{"docs/a.txt", ""}, ""},
        {{"docs/a.txt", "."}, ""},
    };
    // RenameTarget puts the new name in the original's folder and returns "" when the result would
    // leave it, is absolute, empty or ".". Trace: "docs/a.txt" with "sub/../../escape.txt" gives
    // docs/sub/../../escape.txt, which normalizes to escape.txt outside docs, hence "".
    for (const auto& [in, expected] : cases) EXPECT_EQ(RenameTarget(in.first, in.second), expected) << in.second;
}

TEST_F(Sessions, ExistingFilesAskAndARenameWritesBesideTheOriginal) {
    // Both archived files are in the way; the first one asked about gets the scripted answer.
    struct Case {
        const char* name;
        std::vector<ConflictAnswer> answers;
        Outcome outcome;
        bool firstReplaced, secondReplaced;
        bool renamed;  // the first one's archived content went to docs/renamed.txt
    };
    // Each case scripts only the first question; any later conflict gets the observer's default
    // answer. "escaping rename" still expects Ok with both files kept, because a rename target
    // that RenameTarget rejects is answered as a no rather than failing the job.
    const Case cases[] = {
        {"no", {}, Outcome::Ok, false, false, false},
        {"yes then no", {{Choice::Yes, {}}}, Outcome::Ok, true, false, false},
        {"yes to all", {{Choice::YesToAll, {}}}, Outcome::Ok, true, true, false},
        {"rename", {{Choice::Rename, "renamed.txt"}}, Outcome::Ok, false, false, true},
        {"escaping rename", {{Choice::Rename, "../up.txt"}}, Outcome::Ok, false, false, false},
        {"quit", {{Choice::Quit, {}}}, Outcome::Cancelled, false, false, false},
    };
    // Every case runs against a Vqz archive and a ZIP, and the out folder is rebuilt per case with
    // both files present locally.
    for (const char* archiveName : {"t.vqz", "t.zip"}) {
        const std::string archive = make(archiveName);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(archiveName) + ": " + c.name);
            const fs::path out = dir_ / "out";
            fs::remove_all(out);
            WriteText(out / "docs/a.txt", "local\n");
            WriteText(out / "docs/b.txt", "local\n");
            ScriptedObserver observer;
            observer.conflictAnswers = c.answers;
            ExtractSettings settings;
            settings.destination = out.string();
            const Result r = MakeSession(archive)->extract({}, settings, observer);
            EXPECT_EQ(r.outcome, c.outcome) << r.message;
            ASSERT_FALSE(observer.conflicts.empty());
            EXPECT_TRUE(observer.conflicts[0].extracting);
            // Which file is asked about first depends on the archive's order, so the first
            // Conflict names it and the other file is derived from it.
            const fs::path first = observer.conflicts[0].existingPath;
            ASSERT_EQ(first.parent_path(), out / "docs");
            const fs::path second = out / "docs" / (first.filename() == "a.txt" ? "b.txt" : "a.txt");
            // For a.txt the stem "a" gives "archived a\n", the content SetUp wrote.
            const std::string archived = "archived " + first.stem().string() + "\n";
            EXPECT_EQ(ReadText(first), c.firstReplaced ? archived : "local\n");
            EXPECT_EQ(ReadText(second), c.secondReplaced ? "archived " + second.stem().string() + "\n" : "local\n");
            EXPECT_EQ(fs::exists(out / "docs/renamed.txt"), c.renamed);
            if (c.renamed) {
                EXPECT_EQ(ReadText(out / "docs/renamed.txt"), archived);
            }
            // These fail if a rename lands in the destination's root instead of beside the
            // original, or if "../up.txt" escapes into out or its parent.
            EXPECT_FALSE(fs::exists(out / "renamed.txt"));  // never into the destination's root
            EXPECT_FALSE(fs::exists(dir_ / "up.txt"));
            EXPECT_FALSE(fs::exists(out / "up.txt"));
        }
    }
}

TEST_F(Sessions, AWrongPasswordIsAskedAFewTimesForTheArchiveNotForEveryEntry) {
    // Six extra entries mean that asking for each entry would show up as far more than three
    // questions.
    for (int i = 0; i < 6; ++i) WriteText(dir_ / "src/docs" / ("more" + std::to_string(i) + ".txt"), "secret text\n");
    const std::string archive = make("enc.zip", "right");

    ScriptedObserver wrong;
    // Nine wrong passwords are offered but exactly three questions are expected, so the session
    // must give up on the whole archive after the third.
    wrong.passwords = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"};
    ExtractSettings settings;
    settings.destination = (dir_ / "wrong").string();
    EXPECT_EQ(MakeSession(archive)->extract({}, settings, wrong).outcome, Outcome::Failed);
    EXPECT_EQ(wrong.passwordQuestions.size(), 3u);
    EXPECT_FALSE(fs::exists(dir_ / "wrong/docs/a.txt"));

    // A wrong answer, then the right one: every entry opens with it, nobody is asked again.
    ScriptedObserver right;
    right.passwords = {"nope", "right"};
    settings.destination = (dir_ / "right").string();
    EXPECT_TRUE(MakeSession(archive)->extract({}, settings, right).ok());
    // "nope" fails, "right" is then reused for every entry, so two questions in all, and more5.txt
    // still decrypts.
    EXPECT_EQ(right.passwordQuestions.size(), 2u);
    EXPECT_EQ(ReadText(dir_ / "right/docs/more5.txt"), "secret text\n");

    // Declining once ends the questions for the archive.
    ScriptedObserver declining;
    settings.destination = (dir_ / "declined").string();
    // declining has no passwords, so its first askPassword returns false.
    EXPECT_EQ(MakeSession(archive)->extract({}, settings, declining).outcome, Outcome::Failed);
    EXPECT_EQ(declining.passwordQuestions.size(), 1u);

    // The session's own password needs no question.
    ScriptedObserver silent;
    auto s = MakeSession(archive);
    s->setPassword("right");
    TestReport report;
    EXPECT_TRUE(s->test(silent, report).ok());
    EXPECT_TRUE(silent.passwordQuestions.empty());
}

TEST_F(Sessions, AReadOnlyArchiveIsWrittenOnlyWhenTheObserverAgrees) {
    for (const char* name : {"ro.zip", "ro.vqz"}) {
        SCOPED_TRACE(name);
        const std::string archive = make(name);
        // Replaces the permission bits with read-only for owner and group, so every write below
        // must ask first.
        fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read);
        const std::string before = ReadText(archive);

        ScriptedObserver refusing;
        EXPECT_EQ(MakeSession(archive)->remove({"docs/a.txt"}, refusing).outcome, Outcome::Failed);
        // remove, setComment and add are each refused, and the bytes are compared after each to
        // show the archive was not rewritten.
        EXPECT_EQ(refusing.readOnlyQuestions, std::vector<std::string>{archive});
        EXPECT_EQ(ReadText(archive), before);
        EXPECT_EQ(MakeSession(archive)->setComment("words", refusing).outcome, Outcome::Failed);
        EXPECT_EQ(ReadText(archive), before);
        WriteText(dir_ / "new.txt", "new");
        EXPECT_EQ(MakeSession(archive)->add({(dir_ / "new.txt").string()}, {}, refusing).outcome, Outcome::Failed);
        EXPECT_EQ(ReadText(archive), before);

        ScriptedObserver agreeing;
        agreeing.writeReadOnly = true;
        // The first yes makes the archive owner-writable, so the later setComment is not asked
        // about again; reading the comment back shows it was stored.
        EXPECT_TRUE(MakeSession(archive)->remove({"docs/a.txt"}, agreeing).ok());
        EXPECT_EQ(agreeing.done, std::vector<std::string>{"docs/a.txt"});
        std::string comment;
        EXPECT_TRUE(MakeSession(archive)->setComment("words", agreeing).ok());
        EXPECT_TRUE(MakeSession(archive)->readComment(comment).ok());
        EXPECT_EQ(comment, "words");
    }
}

TEST_F(Sessions, DeletingReportsTheEntriesThatWentForBothKinds) {
    // A tar archive joins here so deleting is checked for an engine format besides ZIP; the sink
    // skips folders so only the remaining file names are compared.
    for (const char* name : {"d.vqz", "d.zip", "d.tar"}) {
        SCOPED_TRACE(name);
        const std::string archive = make(name);
        ScriptedObserver observer;
        EXPECT_TRUE(MakeSession(archive)->remove({"docs/b.txt"}, observer).ok());
        EXPECT_EQ(observer.done, std::vector<std::string>{"docs/b.txt"});
        struct Names : ListingSink {
            std::vector<std::string> files;
            void entry(const ArchiveEntry& e) override {
                if (!e.isFolder) files.push_back(e.name);
            }
        } names;
        ListingSummary summary;
        ASSERT_TRUE(MakeSession(archive)->list(names, summary).ok());
        EXPECT_EQ(names.files, std::vector<std::string>{"docs/a.txt"});
    }
}

TEST_F(Sessions, StoppingEndsTheJobAndKeepsTheArchive) {
    for (const char* name : {"s.vqz", "s.zip"}) {
        SCOPED_TRACE(name);
        const std::string archive = make(name);
        const std::string before = ReadText(archive);
        WriteText(dir_ / "src/more/c.txt", std::string(100000, 'c'));
        WriteText(dir_ / "src/more/d.txt", std::string(100000, 'd'));
        ScriptedObserver stopping;
        // Two 100000-byte files give the add something to stop; the interruption shows once the
        // first item has started, and the archive must keep its old bytes.
        stopping.interruptAfterItems = 0;
        EXPECT_EQ(MakeSession(archive)->add({(dir_ / "src/more").string()}, AddSettings{}, stopping).outcome,
                  Outcome::Cancelled);
        EXPECT_EQ(ReadText(archive), before);
    }
}

TEST_F(Sessions, ATestCountsFailedEntriesApartFromTheArchiveItsFault) {
    // The archive ends where its second entry should begin: the first entry passes, the missing
    // directory is the archive's fault, and no entry is counted as failed for it.
    const std::string archive = make("cut.zip");
    std::string bytes = ReadText(archive);
    // Searching from offset 4 skips the signature at the start, so the hit is where the second
    // entry's local header begins; cutting there keeps the first entry whole and drops the rest,
    // central directory included.
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    bytes.resize(second);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    ScriptedObserver observer;
    TestReport report;
    const Result r = MakeSession(archive)->test(observer, report);
    EXPECT_EQ(r.outcome, Outcome::ArchiveDamaged);
    EXPECT_EQ(r.message.find("entries failed"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("the archive itself"), std::string::npos) << r.message;
}

TEST_F(Sessions, AMissingVolumeIsAskedFor) {
    // The split archive is made with the zip command-line tool, so without it the test is skipped
    // rather than failed.
    if (std::system("command -v zip > /dev/null") != 0) GTEST_SKIP() << "no zip";
    std::string noise(300000, '\0');
    // 300000 bytes from a fixed-seed generator hardly compress, so "zip -s 100k" spreads them over
    // several volumes and set.z02 exists; the seed gives the same data on every run.
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    WriteText(dir_ / "split/big.bin", noise);
    WriteText(dir_ / "split/small.txt", "small\n");
    ASSERT_EQ(std::system(("cd " + (dir_ / "split").string() + " && zip -q -s 100k set.zip big.bin small.txt").c_str()), 0);
    ASSERT_TRUE(fs::exists(dir_ / "split/set.z02"));
    fs::create_directories(dir_ / "elsewhere");
    // Moving the second volume away makes the session ask for it under its original name.
    fs::rename(dir_ / "split/set.z02", dir_ / "elsewhere/second.z02");
    const std::string archive = (dir_ / "split/set.zip").string();
    ExtractSettings settings;

    ScriptedObserver refusing;
    settings.destination = (dir_ / "refused").string();
    // refusing has no nextVolume function, so its one question is answered no and big.bin is never
    // written.
    EXPECT_FALSE(MakeSession(archive)->extract({}, settings, refusing).ok());
    EXPECT_EQ(refusing.volumeQuestions.size(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / "refused/big.bin"));

    ScriptedObserver pointing;
    pointing.nextVolume = [&](std::string& volume, bool) {
        volume = (dir_ / "elsewhere/second.z02").string();
        return true;
    };
    settings.destination = (dir_ / "found").string();
    const Result r = MakeSession(archive)->extract({}, settings, pointing);
    EXPECT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(pointing.volumeQuestions.size(), 1u);
    // The question is recorded before the lambda swaps in the moved path, so it shows set.z02
    // while extraction reads second.z02.
    EXPECT_EQ(fs::path(pointing.volumeQuestions[0]).filename(), "set.z02");
    EXPECT_EQ(ReadText(dir_ / "found/big.bin"), noise);
}

TEST_F(Sessions, VqzNamesAreTheStoredBytesAlsoForGbk) {
    const std::string gbkName = "\xB1\xA8\xB8\xE6.txt";  // 报告.txt in GBK
    WriteText(dir_ / "gbk" / gbkName, "report\n");
    WriteText(dir_ / "gbk/plain.txt", "plain\n");
    const std::string archive = (dir_ / "g.vqz").string();
    SessionObserver quiet;
    AddSettings add;
    add.pathMode = 1;
    ASSERT_TRUE(MakeSession(archive)->add({(dir_ / "gbk").string()}, add, quiet).ok());

    struct Collect : ListingSink {
        std::vector<ArchiveEntry> entries;
        void entry(const ArchiveEntry& e) override { entries.push_back(e); }
    } listing;
    ListingSummary summary;
    ASSERT_TRUE(MakeSession(archive)->list(listing, summary).ok());
    const ArchiveEntry* report = nullptr;
    for (const ArchiveEntry& e : listing.entries)
        if (e.name == "\xE6\x8A\xA5\xE5\x91\x8A.txt") report = &e;
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->storedName, gbkName);

    // Selected by its display name nothing matches; by its stored bytes the entry is found.
    ExtractSettings settings;
    settings.destination = (dir_ / "by-display").string();
    // vqzPatterns only turns '/' into '\', so the UTF-8 name never equals the stored GBK bytes;
    // the job still returns ok with nothing extracted.
    EXPECT_TRUE(MakeSession(archive)->extract({report->name}, settings, quiet).ok());
    EXPECT_FALSE(fs::exists(dir_ / "by-display" / report->name));
    settings.destination = (dir_ / "by-bytes").string();
    // Selecting by the stored bytes extracts only that entry, written to disk under its display
    // name, and plain.txt stays out.
    EXPECT_TRUE(MakeSession(archive)->extract({report->storedName}, settings, quiet).ok());
    EXPECT_EQ(ReadText(dir_ / "by-bytes" / report->name), "report\n");
    EXPECT_FALSE(fs::exists(dir_ / "by-bytes/plain.txt"));
}

TEST_F(Sessions, CapabilitiesFollowTheFormat) {
    const std::string vqz = make("c.vqz");
    const std::string zip = make("c.zip");
    const std::string tar = make("c.tar");
    // The .gz file holds a.txt alone, compressed by the gzip tool.
    ASSERT_EQ(std::system(("cd " + (dir_ / "src").string() + " && gzip -c docs/a.txt > ../c.gz").c_str()), 0);
    struct Case {
        std::string path;
        ArchiveKind kind;
        bool extract, add, remove, comment, encrypt;
    };
    // Columns are kind, extract, add, remove, comment and encrypt: the Vqz session offers no
    // encryption, tar no comment, and the gzip file no removal.
    const Case cases[] = {
        {vqz, ArchiveKind::Vqz, true, true, true, true, false},
        {zip, ArchiveKind::Engine, true, true, true, true, true},
        {tar, ArchiveKind::Engine, true, true, true, false, false},
        {(dir_ / "c.gz").string(), ArchiveKind::Engine, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto s = MakeSession(c.path);
        ASSERT_TRUE(s->open().ok());
        const Capabilities caps = s->capabilities();
        EXPECT_EQ(caps.kind, c.kind);
        EXPECT_EQ(caps.extract, c.extract);
        EXPECT_EQ(caps.add, c.add);
        EXPECT_EQ(caps.remove, c.remove);
        EXPECT_EQ(caps.format.comment, c.comment);
        EXPECT_EQ(caps.format.encrypt, c.encrypt);
    }
    WriteText(dir_ / "plain.txt", "no archive here");
    // A file without any archive signature opens as damaged, a path that does not exist as
    // missing.
    EXPECT_EQ(MakeSession((dir_ / "plain.txt").string())->open().outcome, Outcome::ArchiveDamaged);
    EXPECT_EQ(MakeSession((dir_ / "gone.zip").string())->open().outcome, Outcome::ArchiveMissing);
    // Seven bytes with the signature at offset 2: HasVqzSignature needs a file longer than 21
    // bytes, so this one fails and open() reports damage.
    WriteText(dir_ / "short.vqz", std::string("\0\0-ICF-", 7));
    EXPECT_EQ(MakeSession((dir_ / "short.vqz").string())->open().outcome, Outcome::ArchiveDamaged);
    EXPECT_FALSE(HasVqzSignature((dir_ / "short.vqz").string()));
    EXPECT_TRUE(HasVqzSignature(vqz));
}

}  // namespace
