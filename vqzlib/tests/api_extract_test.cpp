// Extracting: selection through patterns, the overwrite query with every reply and renaming
// through `name`, flattening, the destination rules, and the events of an extraction.
#include "vqz_fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace vqztest;

namespace {

// The options are copied because VqzExtractFiles takes a non-const pointer; the user value 3 is
// checked in the events.
int32_t extract(const std::string& archive, const std::vector<std::string>& patterns, const ExtractOptions& o) {
    Names names(patterns);
    ExtractOptions copy = o;
    return VqzExtractFiles(archive.c_str(), names.get(), &copy, Recorder::callback, 3);
}

// The names are chosen for matching edge cases: docsfile.txt shares the prefix "docs", README has
// no extension, and my.dir is a folder with a dot in its name.
Bytes sampleArchive() {
    return build::archive({
        build::folder("docs"),
        build::file({.name = "docs\\a.txt", .data = "docs a"}),
        build::folder("docs\\sub"),
        build::file({.name = "docs\\sub\\c.txt", .data = "docs sub c"}),
        build::file({.name = "docsfile.txt", .data = "docsfile"}),
        build::file({.name = "b.txt", .data = "b"}),
        build::file({.name = "README", .data = "readme"}),
        build::folder("my.dir"),
        build::file({.name = "my.dir\\x.bin", .data = "x"}),
    });
}

}  // namespace

TEST(Extract, PatternsSelectEntries) {
    const struct {
        std::vector<std::string> patterns;
        std::vector<std::string> files;
    } cases[] = {
        {{"docs"}, {"docs", "docs/a.txt", "docs/sub", "docs/sub/c.txt"}},
        {{"*.TXT"}, {"b.txt", "docs", "docs/a.txt", "docs/sub", "docs/sub/c.txt", "docsfile.txt"}},
        {{"docs\\*.txt"}, {"docs", "docs/a.txt", "docs/sub", "docs/sub/c.txt"}},
        {{"README"}, {"README"}},
        {{"README\\"}, {"README"}},
        {{"my.dir"}, {"my.dir"}},
        {{"my.dir\\*.*"}, {"my.dir", "my.dir/x.bin"}},
        {{"nothing", "b.txt"}, {"b.txt"}},
    };
    // Each case gets a fresh directory, so output from one case cannot satisfy the next.
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "s.vqz", sampleArchive());
        ASSERT_EQ(extract(dir / "s.vqz", c.patterns, extractOptions(dir / "out")), 0);
        std::vector<std::string> got;
        // tree returns a map, so names come sorted and the expected lists are written in that
        // order.
        for (const auto& [name, content] : tree(dir.path() / "out")) got.push_back(name);
        EXPECT_EQ(got, c.files) << c.patterns[0];
    }
}

// In mode 2 rcStop and rcNoToAll end the asking after one query, rcYesToAll writes both after one
// query, and rcContinue or an unknown 7 counts as no; mode 0 never asks and keeps both, while mode
// 1 never asks and overwrites both.
TEST(Extract, OverwriteQueryRepliesTable) {
    // Both targets exist on disk; the replies answer the queries in turn.
    const struct {
        int overwriteMode;
        std::vector<int32_t> replies;
        size_t queries;
        const char* result;  // per target: 'k' kept, 'w' written from the archive
    } cases[] = {
        {2, {rcStop}, 1, "kk"},       {2, {rcNoToAll}, 1, "kk"}, {2, {rcNo, rcNo}, 2, "kk"},
        {2, {rcYes, rcNo}, 2, "wk"},  {2, {rcYesToAll}, 1, "ww"}, {2, {rcContinue, 7}, 2, "kk"},
        {0, {rcYes}, 0, "kk"},        {1, {rcNo}, 0, "ww"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "o.vqz", build::archive({build::file({.name = "a.txt", .data = "archive a", .dateTime = 0x52345678}),
                                                 build::file({.name = "d\\b.txt", .data = "archive b"})}));
        writeFile(dir / "out/a.txt", "disk a");
        writeFile(dir / "out/d/b.txt", "disk b");
        Recorder rec;
        size_t asked = 0;
        rec.reply = [&](ProgressInfo&, const Event& e) {
            // std::min pins the index at the last reply, so a one-reply case answers every query
            // alike.
            return e.event == evOverwriteQuery ? c.replies[std::min(asked++, c.replies.size() - 1)] : rcContinue;
        };
        EXPECT_EQ(extract(dir / "o.vqz", {"*.*"}, extractOptions(dir / "out", c.overwriteMode)), 0);
        EXPECT_EQ(rec.of(evOverwriteQuery).size(), c.queries) << "mode " << c.overwriteMode << " reply " << c.replies[0];
        EXPECT_EQ(readFile(dir / "out/a.txt"), c.result[0] == 'w' ? "archive a" : "disk a") << c.replies[0];
        EXPECT_EQ(readFile(dir / "out/d/b.txt"), c.result[1] == 'w' ? "archive b" : "disk b") << c.replies[0];
        if (c.queries == 0) continue;
        const Event q = rec.of(evOverwriteQuery)[0];
        EXPECT_EQ(q.name, "a.txt");
        // factsA describes the archive entry (9 bytes of "archive a" and its stored date); factsB
        // describes the file on disk (6 bytes of "disk a") by its full path.
        EXPECT_EQ(q.factsA.size, 9);
        EXPECT_EQ(q.factsA.dateTime, 0x52345678u);
        EXPECT_STREQ(q.factsA.name, "a.txt");
        EXPECT_EQ(q.factsB.size, 6);
        EXPECT_EQ(q.factsB.name, dir / "out/a.txt");
        EXPECT_EQ(q.user, 3);
    }
}

TEST(Extract, RenamingThroughNameWritesTheNewNameAndStaysInside) {
    TempDir dir;
    writeFile(dir / "o.vqz", build::archive({build::file({.name = "a.txt", .data = "A"}),
                                             build::file({.name = "b.txt", .data = "B"})}));
    writeFile(dir / "out/a.txt", "disk a");
    writeFile(dir / "out/b.txt", "disk b");
    Recorder rec;
    // The callback writes a new name into info.name and answers rcYes, so the entry goes to that
    // name instead of overwriting.
    rec.reply = [](ProgressInfo& info, const Event& e) {
        if (e.event != evOverwriteQuery) return rcContinue;
        const char* renamed = e.name == "a.txt" ? "renamed/a2.txt" : "../../escaped.txt";
        snprintf(info.name, sizeof info.name, "%s", renamed);
        return rcYes;
    };
    ASSERT_EQ(extract(dir / "o.vqz", {"*.*"}, extractOptions(dir / "out", 2)), 0);
    // The "../../" parts are expected to be dropped, so escaped.txt lands directly in out, and
    // renamed is created as a folder for a2.txt.
    EXPECT_EQ(tree(dir.path() / "out"), (std::map<std::string, Bytes>{{"a.txt", "disk a"}, {"b.txt", "disk b"},
                                                                      {"renamed", "<dir>"}, {"renamed/a2.txt", "A"},
                                                                      {"escaped.txt", "B"}}));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
}

TEST(Extract, FlattenWritesBareNamesButKeepsFolders) {
    TempDir dir;
    writeFile(dir / "f.vqz", build::archive({build::folder("docs"), build::file({.name = "docs\\a.txt", .data = "first"}),
                                             build::folder("misc"), build::file({.name = "misc\\a.txt", .data = "second"})}));
    Recorder rec;
    rec.reply = [](ProgressInfo&, const Event& e) { return e.event == evOverwriteQuery ? rcNo : rcContinue; };
    // The third option turns flattening on: both a.txt files go to out itself while the folders
    // are still created.
    ASSERT_EQ(extract(dir / "f.vqz", {"*.*"}, extractOptions(dir / "out", 2, 1)), 0);
    EXPECT_EQ(tree(dir.path() / "out"),
              (std::map<std::string, Bytes>{{"a.txt", "first"}, {"docs", "<dir>"}, {"misc", "<dir>"}}));
    // With rcNo the first a.txt is kept, so its content stays "first".
    ASSERT_EQ(rec.of(evOverwriteQuery).size(), 1u);  // the second a.txt met the first
    EXPECT_EQ(rec.of(evOverwriteQuery)[0].name, "a.txt");
}

TEST(Extract, DestinationRulesAndEvents) {
    TempDir dir;
    writeFile(dir / "e.vqz", build::archive({build::file({.name = "sub\\a.txt", .data = "abc", .originalSize = 3})}));
    writeFile(dir / "plain", "a file, not a folder");
    EXPECT_EQ(extract(dir / "e.vqz", {"*.*"}, extractOptions(dir / "plain")), 4);
    // A destination that is an ordinary file is refused with 4, with or without a trailing slash.
    EXPECT_EQ(extract(dir / "e.vqz", {"*.*"}, extractOptions(dir / "plain/")), 4);
    EXPECT_EQ(extract(dir / "missing.vqz", {"*.*"}, extractOptions(dir / "x")), 3);
    writeFile(dir / "bad.vqz", "-ICF- but nothing else");
    EXPECT_EQ(extract(dir / "bad.vqz", {"*.*"}, extractOptions(dir / "x")), 3);
    // A missing or unreadable archive (3) must not create the destination folder.
    EXPECT_FALSE(fs::exists(dir / "x"));

    Recorder rec;
    ASSERT_EQ(extract(dir / "e.vqz", {"*.*"}, extractOptions(dir / "new dest ")), 0);  // one trailing blank removed
    EXPECT_EQ(readFile(dir / "new dest/sub/a.txt"), "abc");
    ASSERT_EQ(rec.of(evExtractStart).size(), 1u);
    // The start event gives the stored name with its backslash and, in name2, the path on disk.
    EXPECT_EQ(rec.of(evExtractStart)[0].name, "sub\\a.txt");
    EXPECT_EQ(rec.of(evExtractStart)[0].name2, dir / "new dest/sub/a.txt");
    ASSERT_EQ(rec.of(evExtractDone).size(), 1u);
    EXPECT_EQ(rec.of(evExtractDone)[0].originalSize, 3);
    ASSERT_EQ(rec.of(evProgress).size(), 1u);
    // A 3-byte entry fits in one piece, so a single progress event reports 100 for both figures.
    EXPECT_EQ(rec.of(evProgress)[0].valueA, 100);
    EXPECT_EQ(rec.of(evProgress)[0].valueB, 100);
}

TEST(Extract, ReadOnlyFoldersAndFilesAreRestoredAfterTheirContents) {
    TempDir dir;
    writeFile(dir / "r.vqz", build::archive({build::folder("locked", 0x11),
                                             build::file({.name = "locked\\inside.txt", .data = "in", .attributes = 0x21})}));
    // Per the test's name the folder is read-only yet must receive inside.txt, so protection is
    // expected only after the contents are written.
    ASSERT_EQ(extract(dir / "r.vqz", {"*.*"}, extractOptions(dir / "out")), 0);
    EXPECT_EQ(readFile(dir / "out/locked/inside.txt"), "in");
    struct stat st {};
    ASSERT_EQ(stat((dir / "out/locked").c_str(), &st), 0);
    // The mask 0222 covers the write bits for owner, group and others; none may remain.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(stat((dir / "out/locked/inside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
}
