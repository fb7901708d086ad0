// Adding: result codes, stored names per path mode, masks and recursion, the replace query with
// every reply, the archive left untouched on cancel, and the limits of the format's fields.
#include "vqz_fixtures.h"

#include <csignal>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vqztest;

namespace {

std::vector<std::string> storedNames(const std::string& archive) {
    std::vector<std::string> names;
    for (const ArcFileItem& i : listArchive(archive).items) names.push_back(i.name);
    return names;
}

int32_t addLevel0(const std::string& archive, const std::vector<std::string>& items, int pathMode = 2,
                  int noRecurse = 0) {
    Names names(items);
    AddOptions o = addOptions(0, pathMode, noRecurse);
    return VqzAddFiles(archive.c_str(), names.get(), &o, Recorder::callback, 9);
}

// "/tmp/x/y" -> "tmp\x\y": path mode 3 keeps everything but the root.
std::string withoutRoot(const std::string& path) {
    std::string s = path.substr(1);
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

bool anyTemporaryFileIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("VQZ", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Add, ResultCodes) {
    TempDir dir;
    Names empty;
    AddOptions o = addOptions(0, 2);
    EXPECT_EQ(VqzAddFiles(nullptr, empty.get(), &o, nullptr, 0), 1);
    EXPECT_EQ(VqzAddFiles((dir / "a.vqz").c_str(), empty.get(), &o, nullptr, 0), 2);
    EXPECT_FALSE(fs::exists(dir / "a.vqz"));

    writeFile(dir / "f.txt", "x");
    const Bytes damaged = build::mainHeader() + build::file({.name = "a", .data = "A"});  // no end block
    writeFile(dir / "d.vqz", damaged);
    EXPECT_EQ(addLevel0(dir / "d.vqz", {dir / "f.txt"}), 3);
    EXPECT_EQ(readFile(dir / "d.vqz"), damaged);
    EXPECT_FALSE(anyTemporaryFileIn(dir.path()));

    // An empty item names nothing.
    EXPECT_EQ(addLevel0(dir / "empty.vqz", {""}), 0);
    EXPECT_EQ(readFile(dir / "empty.vqz"), build::archive({}));

    // A missing folder chain is created.
    EXPECT_EQ(addLevel0(dir / "new/deeper/n.vqz", {dir / "f.txt"}), 0);
    EXPECT_EQ(storedNames(dir / "new/deeper/n.vqz"), (std::vector<std::string>{"f.txt"}));
}

TEST(Add, StoredNamesPerPathMode) {
    TempDir dir;
    writeFile(dir / "work/docs/a.txt", "a");
    writeFile(dir / "work/docs/sub/b.txt", "b");
    const std::string docs = dir / "work/docs";
    const std::string root = withoutRoot(docs);
    const struct {
        int mode;
        std::string item;
        std::vector<std::string> names;
    } cases[] = {
        {1, docs, {"docs", "a.txt", "sub", "b.txt"}},
        {2, docs, {"docs", "docs\\a.txt", "docs\\sub", "docs\\sub\\b.txt"}},
        {2, docs + "/", {"docs", "docs\\a.txt", "docs\\sub", "docs\\sub\\b.txt"}},
        {3, docs, {root, root + "\\a.txt", root + "\\sub", root + "\\sub\\b.txt"}},
        {1, docs + "/sub/b.txt", {"b.txt"}},
        {2, docs + "/sub/b.txt", {"b.txt"}},
        {3, docs + "/sub/b.txt", {root + "\\sub\\b.txt"}},
    };
    for (const auto& c : cases) {
        const std::string archive = dir / "m.vqz";
        fs::remove(archive);
        Recorder rec;
        ASSERT_EQ(addLevel0(archive, {c.item}, c.mode), 0);
        EXPECT_EQ(storedNames(archive), c.names) << "mode " << c.mode << " " << c.item;
        ASSERT_EQ(rec.of(evScan).size(), 1u);
        EXPECT_EQ(rec.of(evScan)[0].name, c.item);  // exactly as passed
        EXPECT_EQ(rec.of(evScan)[0].user, 9);
    }
}

TEST(Add, MasksRecursionAndRepeatedItems) {
    TempDir dir;
    writeFile(dir / "src/a.cpp", "a");
    writeFile(dir / "src/b.h", "b");
    writeFile(dir / "src/lib/c.cpp", "c");     // lib does not match *.cpp: not descended
    writeFile(dir / "src/x.cpp/inner.cpp", "i");  // a folder whose name matches is
    writeFile(dir / "src/x.cpp/inner.h", "h");
    EXPECT_EQ(addLevel0(dir / "mask.vqz", {dir / "src/*.cpp"}), 0);
    EXPECT_EQ(storedNames(dir / "mask.vqz"),
              (std::vector<std::string>{"src", "src\\a.cpp", "src\\x.cpp", "src\\x.cpp\\inner.cpp"}));

    EXPECT_EQ(addLevel0(dir / "flat.vqz", {dir / "src"}, 2, 1), 0);  // noRecurse
    EXPECT_EQ(storedNames(dir / "flat.vqz"),
              (std::vector<std::string>{"src", "src\\a.cpp", "src\\b.h", "src\\lib", "src\\x.cpp"}));

    // The same file reached through a folder and as a file item is stored twice; the archive
    // itself inside the scanned folder is stored with its content before the update.
    const Bytes before = readFile(dir / "flat.vqz");
    fs::rename(dir / "flat.vqz", dir / "src/lib/flat.vqz");
    ASSERT_EQ(addLevel0(dir / "src/lib/flat.vqz", {dir / "src/lib", dir / "src/lib/c.cpp"}), 0);
    const Listing l = listArchive(dir / "src/lib/flat.vqz");
    std::vector<std::string> names;
    for (const auto& i : l.items) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"src", "src\\a.cpp", "src\\b.h", "src\\lib", "src\\x.cpp", "lib",
                                               "lib\\c.cpp", "lib\\flat.vqz", "c.cpp"}));
    EXPECT_EQ(l.items[7].packedSize, static_cast<int32_t>(before.size()));
}

TEST(Add, ReplaceQueryRepliesTable) {
    // Old archive: a.txt, b.txt, c.txt (old contents). New items: a.txt, b.txt (new contents), d.txt.
    const struct {
        std::vector<int32_t> replies;  // successive replies to evReplaceQuery
        int32_t result;
        size_t queries;
        const char* versions;  // for a and b: 'o' old kept, 'n' new
    } cases[] = {
        {{rcStop}, -1, 1, "oo"},        {{rcNoToAll}, 0, 1, "oo"},   {{rcNo, rcNo}, 0, 2, "oo"},
        {{rcYes, rcNo}, 0, 2, "no"},    {{rcYes, rcNoToAll}, 0, 2, "no"}, {{rcYesToAll}, 0, 1, "nn"},
        {{rcContinue, 9}, 0, 2, "oo"},  // replies outside 0 and 2-5 keep the old entry
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) writeFile(dir / (std::string("old/") + f), std::string("old ") + f);
        ASSERT_EQ(addLevel0(dir / "r.vqz", {dir / "old/a.txt", dir / "old/b.txt", dir / "old/c.txt"}), 0);
        const Bytes before = readFile(dir / "r.vqz");
        const ArcFileItem oldA = listArchive(dir / "r.vqz").items[0];
        writeFile(dir / "new/a.txt", "NEW a, longer");
        writeFile(dir / "new/b.txt", "NEW b, longer");
        writeFile(dir / "new/d.txt", "d");

        Recorder rec;
        size_t asked = 0;
        rec.reply = [&](ProgressInfo&, const Event& e) {
            return e.event == evReplaceQuery ? c.replies[std::min(asked++, c.replies.size() - 1)] : rcContinue;
        };
        Names items{dir / "new/a.txt", dir / "new/b.txt", dir / "new/d.txt"};
        AddOptions o = addOptions(0, 2);
        EXPECT_EQ(VqzAddFiles((dir / "r.vqz").c_str(), items.get(), &o, Recorder::callback, 0), c.result);
        EXPECT_EQ(rec.of(evReplaceQuery).size(), c.queries);
        EXPECT_FALSE(anyTemporaryFileIn(dir.path()));
        if (c.result != 0) {
            EXPECT_EQ(readFile(dir / "r.vqz"), before);
            continue;
        }
        const Listing l = listArchive(dir / "r.vqz");
        ASSERT_EQ(l.items.size(), 4u);
        for (int i = 0; i < 2; ++i) {
            const int32_t expectedSize = c.versions[i] == 'n' ? 13 : 9;
            EXPECT_EQ(l.items[i].originalSize, expectedSize) << "entry " << i << " replies " << c.replies[0];
        }
        EXPECT_STREQ(l.items[2].name, "c.txt");  // untouched, in place
        EXPECT_STREQ(l.items[3].name, "d.txt");  // new names come after all old entries

        const Event q = rec.of(evReplaceQuery)[0];
        EXPECT_EQ(q.factsA.size, 9);
        EXPECT_EQ(q.factsA.dateTime, oldA.dateTime);
        EXPECT_EQ(q.factsA.attributes, oldA.attributes);
        EXPECT_STREQ(q.factsA.name, "a.txt");
        EXPECT_EQ(q.factsB.size, 13);
        EXPECT_STREQ(q.factsB.name, "a.txt");
        EXPECT_EQ(q.factsB.attributes, 0x20u);
    }
}

TEST(Add, NamesMatchWithoutAsciiCaseAndTheNewNameIsStored) {
    TempDir dir;
    writeFile(dir / "old/docs/a.txt", "old");
    writeFile(dir / "old/docs/z.txt", "z");
    ASSERT_EQ(addLevel0(dir / "c.vqz", {dir / "old/docs"}), 0);
    writeFile(dir / "new/DOCS/A.TXT", "new!");
    Recorder rec;
    rec.reply = [](ProgressInfo&, const Event& e) { return e.event == evReplaceQuery ? rcYesToAll : rcContinue; };
    Names folderItem{dir / "new/DOCS"};
    AddOptions o = addOptions(0, 2);
    ASSERT_EQ(VqzAddFiles((dir / "c.vqz").c_str(), folderItem.get(), &o, Recorder::callback, 0), 0);
    EXPECT_EQ(storedNames(dir / "c.vqz"), (std::vector<std::string>{"DOCS", "DOCS\\A.TXT", "docs\\z.txt"}));
    EXPECT_EQ(listArchive(dir / "c.vqz").items[1].originalSize, 4);
}

TEST(Add, CancelledScanLeavesNoArchive) {
    TempDir dir;
    writeFile(dir / "a/x.txt", "x");
    Recorder rec;
    rec.reply = [](ProgressInfo&, const Event& e) { return e.event == evScan ? rcStop : rcContinue; };
    EXPECT_EQ(addLevel0(dir / "n.vqz", {dir / "a", dir / "a/x.txt"}), -1);
    EXPECT_EQ(rec.of(evScan).size(), 1u);  // scanning stopped after the first item
    EXPECT_FALSE(fs::exists(dir / "n.vqz"));
    EXPECT_FALSE(anyTemporaryFileIn(dir.path()));
}

TEST(Add, NamesAndPathsBeyondTheFieldsAreLeftOutWithAddFailed) {
    TempDir dir;
    const std::string longName(200, 'n');  // a folder of 200 and a file of 80: more than 271 together
    writeFile(dir / (longName + "/" + std::string(80, 'f') + ".txt"), "long");
    writeFile(dir / (longName + "/short.txt"), "short");
    Recorder rec;
    ASSERT_EQ(addLevel0(dir / "l.vqz", {dir / longName}, 2), 0);
    // Stored names: the folder (200) and short.txt fit; the long file's name and path do not.
    EXPECT_EQ(storedNames(dir / "l.vqz"), (std::vector<std::string>{longName, longName + "\\short.txt"}) );
    ASSERT_GE(rec.of(evAddFailed).size(), 1u);
    for (const Event& e : rec.of(evAddFailed)) {
        EXPECT_EQ(e.user, 0);
        EXPECT_LE(e.name.size(), 271u);
        EXPECT_LE(e.name2.size(), 271u);
    }
}

TEST(Add, KilledMidWriteLeavesTheOldArchiveIntact) {
    TempDir dir;
    writeFile(dir / "old.txt", "the old archive's only file");
    ASSERT_EQ(addLevel0(dir / "k.vqz", {dir / "old.txt"}), 0);
    const Bytes before = readFile(dir / "k.vqz");
    writeFile(dir / "big.bin", randomBytes(3 << 20, 1));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The old entry and part of the new one are already in the temporary file when the
        // process dies on the second progress event of the store copier.
        Recorder rec;
        rec.reply = [&](ProgressInfo&, const Event& e) {
            if (e.event == evProgress && rec.of(evProgress).size() == 2) raise(SIGKILL);
            return rcContinue;
        };
        addLevel0(dir / "k.vqz", {dir / "big.bin"});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(dir / "k.vqz"), before);
    EXPECT_EQ(listArchive(dir / "k.vqz").items.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);  // nothing left behind
}

// A source that vanishes, grows or shrinks while it is added is left out with evAddFailed: the
// archive never holds a header that disagrees with its data, an old entry it was to replace stays,
// and the other files go in. Level 0 reads through the store copier (1 MiB pieces), level 3 through
// the deflate codec (64 KiB pieces).
TEST(Add, SourcesThatChangeWhileReadAreLeftOutAndTheOldEntryStays) {
    enum Fault { Vanish, Grow, Shrink };
    const struct {
        int level;
        const char* victim;  // one.dat replaces an old entry, two.dat is new
        Fault fault;
    } cases[] = {
        {0, "one.dat", Vanish}, {0, "one.dat", Grow}, {0, "two.dat", Shrink},
        {3, "one.dat", Shrink}, {3, "two.dat", Grow}, {3, "two.dat", Vanish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.victim + " " + std::to_string(c.fault));
        TempDir dir;
        const std::string docs = dir / "docs";
        writeFile(docs + "/keep.txt", "kept as it is");
        writeFile(docs + "/one.dat", "the old version of one");
        ASSERT_EQ(addLevel0(dir / "c.vqz", {docs}), 0);
        const size_t size = c.level == 0 ? 1500000 : 300000;  // several pieces each
        const std::map<std::string, Bytes> fresh = {{"one.dat", textBytes(size, 1)}, {"two.dat", textBytes(size, 2)}};
        for (const auto& [name, content] : fresh) writeFile(docs + "/" + name, content);
        const std::string victim = docs + "/" + c.victim;

        Recorder rec;
        std::string current;
        bool struck = false;
        rec.reply = [&](ProgressInfo&, const Event& e) {
            if (e.event == evReplaceQuery) return rcYes;
            if (e.event == evAddStart) current = e.name2;
            if (current != victim || struck) return rcContinue;
            if (c.fault == Vanish && e.event == evAddStart) {
                fs::remove(victim);
                struck = true;
            } else if (c.fault != Vanish && e.event == evProgress) {
                if (c.fault == Grow) std::ofstream(victim, std::ios::app) << textBytes(100000, 3);
                if (c.fault == Shrink) fs::resize_file(victim, 1000);
                struck = true;
            }
            return rcContinue;
        };
        Names item{docs};
        AddOptions o = addOptions(c.level, 2);
        ASSERT_EQ(VqzAddFiles((dir / "c.vqz").c_str(), item.get(), &o, Recorder::callback, 0), 0);
        ASSERT_TRUE(struck);
        ASSERT_EQ(rec.of(evAddFailed).size(), 1u);
        EXPECT_EQ(rec.of(evAddFailed)[0].name, std::string("docs\\") + c.victim);

        std::map<std::string, Bytes> expected = {{"keep.txt", "kept as it is"}, {"one.dat", fresh.at("one.dat")},
                                                 {"two.dat", fresh.at("two.dat")}};
        if (std::string(c.victim) == "one.dat")
            expected["one.dat"] = "the old version of one";
        else
            expected.erase("two.dat");
        EXPECT_EQ(VqzTestFiles((dir / "c.vqz").c_str(), nullptr, 0), 0);
        Names all{"*.*"};
        ExtractOptions x = extractOptions(dir / "out", 1);
        ASSERT_EQ(VqzExtractFiles((dir / "c.vqz").c_str(), all.get(), &x, nullptr, 0), 0);
        std::map<std::string, Bytes> extracted;
        for (const auto& e : fs::directory_iterator(dir / "out/docs")) extracted[e.path().filename()] = readFile(e.path());
        EXPECT_EQ(extracted, expected);
        for (const ArcFileItem& i : listArchive(dir / "c.vqz").items) {
            if (i.kind != 'f') continue;  // header sizes agree with the data
            EXPECT_EQ(static_cast<size_t>(i.originalSize), expected.at(std::string(i.name).substr(5)).size()) << i.name;
        }
    }
}
