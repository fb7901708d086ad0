// Damaged and hostile archives: truncations, broken checks, sizes and names that point outside the
// file, entry names that try to leave the destination, entries whose data is wrong and targets
// that cannot be written. Every case gives its code, never crashes or loops, nothing is ever
// written outside the destination, and no damaged entry leaves a file behind.
#include "vqz_fixtures.h"

#include "common/crc.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace vqztest;

namespace {

struct Sample {
    Bytes bytes;
    std::vector<size_t> boundaries;  // where each block starts, and the end of the file
    size_t folderAt, fileAt, dataFileAt;
};

// Archive comment, a folder with a comment, a file with a comment, a file with data, a last file.
Sample sample() {
    const Bytes folder = build::folder("d", 0x10, "folder note");
    const Bytes commented = build::file({.name = "d\\a.txt", .data = "alpha", .comment = "entry note"});
    const Bytes data = build::file({.name = "d\\b.bin", .data = randomBytes(300, 1)});
    const Bytes last = build::file({.name = "c.txt", .data = "last"});
    Sample s;
    s.bytes = build::archive({folder, commented, data, last}, "archive note");
    size_t at = 0;
    for (size_t size : {size_t{22}, size_t{12}, size_t{12}, folder.size(), commented.size(), data.size(), last.size(), size_t{7}}) {
        s.boundaries.push_back(at);
        at += size;
    }
    s.boundaries.push_back(at);
    s.folderAt = s.boundaries[3];
    s.fileAt = s.boundaries[4];
    s.dataFileAt = s.boundaries[5];
    return s;
}

void patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void patch16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
// Recomputes the check of the block at `at` (fixed part, then `name` bytes after it).
void reseal(Bytes& b, size_t at, size_t fixed, size_t name) {
    patch16(b, at, 0);
    const uint16_t check = norvane::crc16(b.data() + at, fixed + name);
    patch16(b, at, check);
}

struct Codes {
    int32_t list, test;
};

Codes codesOf(const std::string& path) {
    return {listArchive(path).result, VqzTestFiles(path.c_str(), nullptr, 0)};
}

}  // namespace

TEST(Damage, EveryTruncationIsRefused) {
    TempDir dir;
    const Sample s = sample();
    const std::string path = dir / "t.vqz";
    // Up to two bytes of the end block: no block type to read, so the walk runs past the end.
    for (size_t length = 0; length + 5 <= s.bytes.size(); ++length) {
        writeFile(path, s.bytes.substr(0, length));
        const Codes c = codesOf(path);
        EXPECT_EQ(c.list, -1) << length;
        EXPECT_EQ(c.test, 9) << length;
    }
    // From the end block's type byte on, the walk stops at an end block that is cut short.
    for (size_t length = s.bytes.size() - 4; length < s.bytes.size(); ++length) {
        writeFile(path, s.bytes.substr(0, length));
        const Codes c = codesOf(path);
        EXPECT_EQ(c.list, -1) << length;
        EXPECT_EQ(c.test, 11) << length;
    }

    // Operations that list first refuse at every block boundary, leaving the file as it was.
    writeFile(dir / "f.txt", "f");
    for (size_t length : s.boundaries) {
        if (length + 5 > s.bytes.size()) continue;
        const Bytes cut = s.bytes.substr(0, length);
        writeFile(path, cut);
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dir / "out");
        EXPECT_EQ(VqzExtractFiles(path.c_str(), all.get(), &o, nullptr, 0), 3) << length;
        EXPECT_EQ(VqzDeleteFiles(path.c_str(), all.get(), nullptr, 0), 3) << length;
        Names items{dir / "f.txt"};
        AddOptions a = addOptions(0, 2);
        EXPECT_EQ(VqzAddFiles(path.c_str(), items.get(), &a, nullptr, 0), 3) << length;
        EXPECT_EQ(readFile(path), cut);
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A walk that stops anywhere but at an end block closing the file may hide entries: listing fails,
// the test says so, and nothing that would rewrite the archive without them goes ahead.
TEST(Damage, WalkThatStopsBeforeTheEndIsDamageAndNothingIsRewritten) {
    const Bytes first = build::file({.name = "a.txt", .data = "alpha"});
    const Bytes second = build::file({.name = "b.txt", .data = "beta"});
    const Bytes good = build::archive({first, second});
    Bytes typeByte = good;
    typeByte[22 + first.size() + 2] = 0x24;  // the second entry's type byte now reads "end"
    Bytes badEnd = good;
    badEnd[good.size() - 1] ^= 1;
    const struct {
        const char* what;
        Bytes bytes;
        int32_t test;
    } cases[] = {
        {"damaged entry type byte", typeByte, 11},
        {"bytes after the end block", good + "more", 11},
        {"an entry after the end block", good + second, 11},
        {"end block check broken", badEnd, 11},
        {"no end block", good.substr(0, good.size() - 7), 9},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "w.vqz";
        writeFile(path, c.bytes);
        writeFile(dir / "new.txt", "new");
        EXPECT_EQ(codesOf(path).list, -1) << c.what;
        EXPECT_EQ(codesOf(path).test, c.test) << c.what;
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dir / "out");
        EXPECT_EQ(VqzExtractFiles(path.c_str(), all.get(), &o, nullptr, 0), 3) << c.what;
        EXPECT_EQ(VqzDeleteFiles(path.c_str(), all.get(), nullptr, 0), 3) << c.what;
        Names items{dir / "new.txt"};
        AddOptions a = addOptions(0, 1);
        EXPECT_EQ(VqzAddFiles(path.c_str(), items.get(), &a, nullptr, 0), 3) << c.what;
        EXPECT_EQ(VqzAddArchiveComment(path.c_str(), "note", 0), -1) << c.what;
        EXPECT_EQ(VqzAddArchiveComment(path.c_str(), "", 0), -1) << c.what;
        EXPECT_EQ(readFile(path), c.bytes) << c.what;
    }
}

TEST(Damage, BrokenChecksAndHostileSizes) {
    const Sample s = sample();
    const size_t commentBlockAt = 22, folderCommentAt = s.folderAt + 13 + 1;
    const size_t fileCommentAt = s.fileAt + 34 + 7, dataAt = s.dataFileAt + 34 + 7;
    const size_t lastAt = s.boundaries[6];
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        Codes expected;
        int32_t extract = -1;  // -1: 0 when the archive lists, else 3
    } cases[] = {
        {"magic", [](Bytes& b) { b[3] = 'X'; }, {-1, 1}},
        {"main header", [](Bytes& b) { b[15] ^= 1; }, {-1, 2}},
        {"archive comment block", [&](Bytes& b) { b[commentBlockAt + 7] ^= 1; }, {0, 3}},
        {"folder header", [&](Bytes& b) { b[s.folderAt + 9] ^= 1; }, {-1, 7}},
        {"folder comment block", [&](Bytes& b) { b[folderCommentAt + 7] ^= 1; }, {0, 8}},
        {"file header", [&](Bytes& b) { b[s.fileAt + 12] ^= 1; }, {-1, 4}},
        {"file name", [&](Bytes& b) { b[s.fileAt + 34] ^= 1; }, {-1, 4}},
        {"file comment block", [&](Bytes& b) { b[fileCommentAt + 7] ^= 1; }, {0, 5}},
        {"file data", [&](Bytes& b) { b[dataAt + 100] ^= 1; }, {0, 6}, 5},
        {"packed size near 2 GiB",
         [&](Bytes& b) { patch32(b, lastAt + 20, 0x7FFFFFF0); reseal(b, lastAt, 34, 5); }, {-1, 9}},
        {"packed size above 2 GiB",
         [&](Bytes& b) { patch32(b, lastAt + 20, 0xFFFFFFF0); reseal(b, lastAt, 34, 5); }, {-1, 9}},
        {"archive comment length",
         [&](Bytes& b) { patch16(b, commentBlockAt + 8, 0xFFFF); reseal(b, commentBlockAt, 12, 0); }, {-1, 9}},
        {"entry comment length",
         [&](Bytes& b) { patch16(b, fileCommentAt + 8, 0xFFFF); reseal(b, fileCommentAt, 12, 0); }, {-1, 9}},
        {"name length past the end",
         [&](Bytes& b) { patch16(b, lastAt + 28, 0xFFFF); reseal(b, lastAt, 34, 5); }, {-1, 9}},
        {"original size above 2 GiB",
         [&](Bytes& b) { patch32(b, lastAt + 24, 0xFFFFFFFF); reseal(b, lastAt, 34, 5); }, {0, 10}, 5},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Bytes bytes = s.bytes;
        c.damage(bytes);
        writeFile(dir / "d.vqz", bytes);
        const Codes got = codesOf(dir / "d.vqz");
        EXPECT_EQ(got.list, c.expected.list) << c.what;
        EXPECT_EQ(got.test, c.expected.test) << c.what;
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dir / "out");
        const int32_t extract = c.extract >= 0 ? c.extract : c.expected.list == 0 ? 0 : 3;
        EXPECT_EQ(VqzExtractFiles((dir / "d.vqz").c_str(), all.get(), &o, nullptr, 0), extract) << c.what;
    }
}

TEST(Damage, SpecialFilesAreNotArchives) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.vqz").c_str(), 0600), 0);  // opening it must not wait for a writer
    EXPECT_EQ(codesOf(dir / "fifo.vqz").list, -1);
    EXPECT_EQ(codesOf(dir / "fifo.vqz").test, 9);
    fs::create_directory(dir / "folder.vqz");
    EXPECT_EQ(codesOf(dir / "folder.vqz").list, -1);
    EXPECT_EQ(VqzAddArchiveComment((dir / "fifo.vqz").c_str(), "x", 0), -1);
}

TEST(Damage, NamesLongerThanTheFieldsAreRefused) {
    TempDir dir;
    const std::string name(300, 'n');
    writeFile(dir / "n.vqz", build::archive({build::file({.name = name, .data = "x"})}));
    const Codes c = codesOf(dir / "n.vqz");
    EXPECT_EQ(c.list, -1);
    EXPECT_EQ(c.test, 4);
}

TEST(Damage, EntryNamesNeverLeaveTheDestination) {
    const struct {
        const char* stored;
        const char* landsAt;  // relative to the destination; empty: nothing is written
    } cases[] = {
        {"..\\..\\evil1.txt", "evil1.txt"},
        {"\\abs\\evil2.txt", "abs/evil2.txt"},
        {"C:\\Windows\\evil3.txt", "Windows/evil3.txt"},
        {"a\\..\\..\\evil4.txt", "a/evil4.txt"},
        {"d/../../evil5.txt", "d/evil5.txt"},
        {"/etc/evil6.txt", "etc/evil6.txt"},
        {"..", ""},  // nothing left to write: reported
        {"", ""},
        {"\xD6\xD0\xCE\xC4.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},  // GBK name, written as UTF-8
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "h.vqz", build::archive({build::file({.name = c.stored, .data = "payload"})}));
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dir / "deep/out", 1);
        ASSERT_EQ(VqzExtractFiles((dir / "h.vqz").c_str(), all.get(), &o, nullptr, 0), *c.landsAt ? 0 : 5) << c.stored;
        std::set<std::string> everything;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file()) everything.insert(fs::relative(e.path(), dir.path()).string());
        std::set<std::string> expected = {"h.vqz"};
        if (*c.landsAt) expected.insert(std::string("deep/out/") + c.landsAt);
        EXPECT_EQ(everything, expected) << c.stored;
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil1.txt"));
    }
}

TEST(Damage, LinksInTheDestinationAreNeverFollowed) {
    TempDir dir;
    writeFile(dir / "outside/target.txt", "must stay");
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "outside", dir / "out/link");
    fs::create_symlink(dir / "outside/target.txt", dir / "out/filelink");
    writeFile(dir / "l.vqz", build::archive({build::file({.name = "link\\x.txt", .data = "through a folder link"}),
                                             build::file({.name = "filelink", .data = "over a file link"})}));
    Names all{"*.*"};
    ExtractOptions o = extractOptions(dir / "out", 1);
    ASSERT_EQ(VqzExtractFiles((dir / "l.vqz").c_str(), all.get(), &o, nullptr, 0), 5);  // link\x.txt: reported
    EXPECT_FALSE(fs::exists(dir / "outside/x.txt"));
    EXPECT_EQ(readFile(dir / "outside/target.txt"), "must stay");
    EXPECT_FALSE(fs::is_symlink(dir / "out/filelink"));  // the link was replaced, not written through
    EXPECT_EQ(readFile(dir / "out/filelink"), "over a file link");
}

namespace {

// Files below root (relative path -> content); folders as "<dir>".
std::map<std::string, Bytes> treeOf(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<dir>" : readFile(e.path().string());
    return files;
}

}  // namespace

// An entry whose data is not what was added: each is reported with efDamaged, leaves no file (a
// file already there, which the caller agreed to replace, keeps its bytes), and the test fails it.
// The other entries are extracted. Damage that keeps the CRC-32 right is made with a fixed CRC.
TEST(Damage, DamagedEntriesLeaveNoFileAndAreReported) {
    TempDir src;
    const Bytes text = textBytes(40000, 21);
    writeFile(src / "text.txt", text);
    writeFile(src / "plain.bin", "plain bytes");
    writeFile(src / "good.bin", "good");
    Names items{src / "text.txt", src / "plain.bin", src / "good.bin"};
    AddOptions a = addOptions(0, 1);
    a.level = 2;  // text.txt goes to the text codec; the small .bin files are stored as they are
    ASSERT_EQ(VqzAddFiles((src / "a.vqz").c_str(), items.get(), &a, nullptr, 0), 0);
    const Bytes added = readFile(src / "a.vqz");
    const Listing l = listArchive(src / "a.vqz");
    ASSERT_EQ(l.items.size(), 3u);
    ASSERT_GT(l.items[0].level, 0);
    ASSERT_EQ(l.items[1].level, 0);
    const size_t packedAt = static_cast<size_t>(l.items[0].headerOffset), plainAt = static_cast<size_t>(l.items[1].headerOffset);
    const size_t packedData = packedAt + 34 + 8, plainData = plainAt + 34 + 9;
    const size_t packedSize = static_cast<size_t>(l.items[0].packedSize);
    auto fixCrc = [](Bytes& b, size_t header, size_t data, size_t size, size_t name) {
        patch32(b, header + 16, norvane::crc32(b.data() + data, size));
        reseal(b, header, 34, name);
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* entry;
        int32_t test;
    } cases[] = {
        {"stored byte flipped", [&](Bytes& b) { b[plainData + 3] ^= 0x40; }, "plain.bin", 6},
        {"stored sizes disagree", [&](Bytes& b) { patch32(b, plainAt + 24, 12); reseal(b, plainAt, 34, 9); }, "plain.bin", 10},
        {"packed byte flipped", [&](Bytes& b) { b[packedData + packedSize / 2] ^= 0x40; }, "text.txt", 6},
        {"decoder fails", [&](Bytes& b) {
             for (size_t i = 0; i < packedSize; ++i) b[packedData + i] = static_cast<char>(i * 131 + 7);
             fixCrc(b, packedAt, packedData, packedSize, 8);
         }, "text.txt", 10},
        {"original size larger", [&](Bytes& b) { patch32(b, packedAt + 24, 40001); reseal(b, packedAt, 34, 8); }, "text.txt", 10},
        {"original size smaller", [&](Bytes& b) { patch32(b, packedAt + 24, 39999); reseal(b, packedAt, 34, 8); }, "text.txt", 10},
        {"original size zero", [&](Bytes& b) { patch32(b, packedAt + 24, 0); reseal(b, packedAt, 34, 8); }, "text.txt", 10},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Bytes bytes = added;
        c.damage(bytes);
        writeFile(dir / "d.vqz", bytes);
        EXPECT_EQ(VqzTestFiles((dir / "d.vqz").c_str(), nullptr, 0), c.test) << c.what;
        writeFile(dir / std::string("out/") + c.entry, "what was there before");
        Recorder rec;
        Names all{"*.*"};
        ExtractOptions o = extractOptions(dir / "out", 1);
        EXPECT_EQ(VqzExtractFiles((dir / "d.vqz").c_str(), all.get(), &o, Recorder::callback, 0), 5) << c.what;
        ASSERT_EQ(rec.of(evExtractFailed).size(), 1u) << c.what;
        EXPECT_EQ(rec.of(evExtractFailed)[0].name, c.entry);
        EXPECT_EQ(rec.of(evExtractFailed)[0].valueA, efDamaged) << c.what;
        std::map<std::string, Bytes> expected = {{"good.bin", "good"}, {c.entry, "what was there before"}};
        if (std::string(c.entry) != "text.txt") expected["text.txt"] = text;
        if (std::string(c.entry) != "plain.bin") expected["plain.bin"] = "plain bytes";
        EXPECT_EQ(treeOf(dir / "out"), expected) << c.what;
    }
}

// Targets that cannot be written are reported (efTarget) and the others extracted: a folder where
// the file goes, a file or a link where a folder is needed, a name that confines to nothing.
TEST(Damage, EntriesThatCannotBeWrittenAreReported) {
    TempDir dir;
    writeFile(dir / "t.vqz", build::archive({
        build::file({.name = "taken", .data = "x"}),
        build::file({.name = "plainfile\\inner.txt", .data = "y"}),
        build::file({.name = "viaLink\\inner.txt", .data = "z"}),
        build::folder("plainfile\\sub"),
        build::file({.name = ".", .data = "dot"}),
        build::file({.name = "fine.txt", .data = "fine"}),
    }));
    fs::create_directories(dir / "out/taken");
    writeFile(dir / "out/plainfile", "a file");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/viaLink");
    Recorder rec;
    Names all{"*.*"};
    ExtractOptions o = extractOptions(dir / "out", 1);
    EXPECT_EQ(VqzExtractFiles((dir / "t.vqz").c_str(), all.get(), &o, Recorder::callback, 0), 5);
    std::vector<std::string> failed;
    for (const Event& e : rec.of(evExtractFailed)) {
        failed.push_back(e.name);
        EXPECT_EQ(e.valueA, efTarget) << e.name;
    }
    EXPECT_EQ(failed, (std::vector<std::string>{"taken", "plainfile\\inner.txt", "viaLink\\inner.txt", "plainfile\\sub", "."}));
    EXPECT_EQ(readFile(dir / "out/fine.txt"), "fine");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// The selected files' declared sizes are weighed against the destination's free space first.
TEST(Damage, DeclaredSizesBeyondTheFreeSpaceAreRefusedBeforeWriting) {
    TempDir dir;
    std::vector<Bytes> entries;
    for (int i = 0; i < 400; ++i)  // 400 entries that each claim almost 2 GiB: 800 GiB in all
        entries.push_back(build::file({.name = "f" + std::to_string(i), .data = "x", .method = 5, .level = 1, .originalSize = 0x7FFFFFF0}));
    writeFile(dir / "big.vqz", build::archive(entries));
    Names all{"*.*"};
    ExtractOptions o = extractOptions(dir / "out", 1);
    EXPECT_EQ(VqzExtractFiles((dir / "big.vqz").c_str(), all.get(), &o, nullptr, 0), 6);
    EXPECT_FALSE(fs::exists(dir / "out"));
    Names one{"f0"};
    EXPECT_EQ(VqzExtractFiles((dir / "big.vqz").c_str(), one.get(), &o, nullptr, 0), 5);  // fits, then fails its check
}
