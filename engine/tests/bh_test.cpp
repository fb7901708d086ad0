// BlakHole: what TBlakHole writes is judged by a small reader written here from the format's
// layout table alone (header fields, raw deflate through zlib, the traditional ZIP cipher coded
// from its published description), never by the engine's own reader. The engine's reader is then
// checked on archives built here byte by byte: damage, unknown methods, wrong passwords.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/byte_order.h"
#include "engine/components/comp_bh.h"
#include "engine_test_support.h"
#include "bh_test_reader.h"

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// ---- Building archives byte by byte, for the reader's tests ---------------------------------

std::string Header(uint8_t method, uint8_t flags, const std::string& name, uint32_t packed, uint32_t unpacked,
                   uint32_t crc, uint16_t attributes = 0x20, uint16_t extraLength = 0) {
    // The header is built in field order with little-endian numbers. The length field counts the
    // 37 fixed bytes plus the name and extra field: "f.txt" with no extra gives 42, as the writer
    // test expects from headerLength().
    std::string h = "BH\x05\x07";
    appendLe16(h, uint16_t(37 + name.size() + extraLength));
    // These three bytes are the fixed length, made-by and needed values that the writer test reads
    // back as 37, 6 and 3.
    h += char(37);
    h += char(6);
    h += char(3);
    h += char(flags);
    h += char(method);
    appendLe32(h, 0x5A8F6000);  // 2025-04-15 12:00:00
    appendLe32(h, packed);
    appendLe32(h, unpacked);
    appendLe32(h, crc);
    appendLe16(h, attributes);
    // Four reserved bytes are left zero, matching what the writer test expects from reserved().
    appendLe32(h, 0);
    appendLe16(h, uint16_t(name.size()));
    // Only the extra field's length is written here; StoredEntry places the extra bytes between
    // the name and the data.
    appendLe16(h, extraLength);
    return h + name;
}

// Builds a method-0 entry whose packed and unpacked sizes are both the data length and whose CRC
// is computed, so the reader sees it as intact. Any extra bytes go after the name and are counted
// in the header length.
std::string StoredEntry(const std::string& name, const std::string& data, const std::string& extra = {}) {
    return Header(0, 0, name, uint32_t(data.size()), uint32_t(data.size()), Crc(data), 0x20,
                  uint16_t(extra.size())) + extra + data;
}

// ---- Running the writer ---------------------------------------------------------------------

struct WriteRun {
    int count = 0;
    std::vector<int> errors;
    std::vector<std::string> presented;
};

// Points the writer at the archive and spec, then collects each OnError code and the names OnRead
// presents, in order. The result is what Compress() returns.
WriteRun Write(TBlakHole& w, const std::string& archive, std::vector<std::string> spec) {
    WriteRun r;
    w.SetArchiveFile(archive);
    w.FileSpec = std::move(spec);
    w.OnError = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int code) {
        r.errors.push_back(code);
    };
    // Records the names in the order the writer presents them, so a test can see kept entries come
    // before new ones.
    w.OnRead = [&](TArcComponent& c, int, int) { r.presented.push_back(c.CurrentEntry().FileName); };
    r.count = w.Compress();
    return r;
}

// Fills the buffer from a 32-bit xorshift state started from the seed. Each byte is the low byte
// of the state after one step. Different seeds give different byte streams, so files made with
// them differ.
std::string Sample(size_t n, unsigned seed) {  // incompressible
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 7;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// ---- The writer, judged by the test's reader ------------------------------------------------

TEST(BlakHoleWriter, SmallFilesAreStoredWhenDeflateGrowsThem) {
    // Method 0 is stored and 8 is deflated. The 256/257 pair marks the boundary: an incompressible
    // file of 256 bytes or fewer is stored, while one of 257 bytes is expected deflated even
    // though it grows.
    struct Case {
        const char* label;
        std::string content;
        uint8_t method;
    } cases[] = {
        {"empty", "", 0},
        {"10 bytes that deflate grows", "0123456789", 0},
        {"10 bytes that deflate shrinks", "aaaaaaaaaa", 8},
        {"256 incompressible bytes", Sample(256, 1), 0},
        {"257 incompressible bytes: always deflated", Sample(257, 2), 8},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        WriteFile(tmp / "f.txt", c.content);
        TBlakHole w;
        w.DeflateType = dtDeflateX;
        const WriteRun run = Write(w, tmp / "a.bh", {tmp / "f.txt"});
        EXPECT_TRUE(run.errors.empty()) << c.label;
        bool clean = false;
        // The test's own reader walks the whole file from offset 0, and its clean flag must come
        // back set.
        const std::vector<RawEntry> entries = WalkBh(ReadFile(tmp / "a.bh"), 0, &clean);
        ASSERT_EQ(entries.size(), 1u) << c.label;
        const RawEntry& e = entries[0];
        EXPECT_TRUE(clean) << c.label;
        EXPECT_EQ(e.method(), c.method) << c.label;
        EXPECT_EQ(e.name, "f.txt");
        EXPECT_EQ(e.headerLength(), 37 + 5);
        EXPECT_EQ(e.fixedLength(), 37);
        EXPECT_EQ(e.madeBy(), 6);
        EXPECT_EQ(e.needed(), 3);
        EXPECT_EQ(e.flags(), c.method == 8 ? 0x02 : 0x00) << c.label;  // maximum setting
        EXPECT_EQ(e.reserved(), 0u);
        EXPECT_EQ(e.extraLength(), 0);
        EXPECT_EQ(e.unpacked(), c.content.size());
        EXPECT_EQ(e.crc(), Crc(c.content));
        // An entry spans its 42-byte header plus its packed bytes, with nothing between entries.
        EXPECT_EQ(e.size, 37 + 5 + e.packed());
        if (c.method == 0) {
            EXPECT_EQ(e.packed(), c.content.size()) << c.label;
        }
        EXPECT_EQ(Contents(e), c.content) << c.label;
    }
}

TEST(BlakHoleWriter, TreeRoundTripsThroughTheTestReaderAndOurs) {
    TempDir tmp;
    const std::map<std::string, std::string> files = {
        {"docs/readme.txt", std::string(5000, 'r') + "end"},
        {"docs/deep/data.bin", Sample(300000, 3)},
        {"top.txt", "top level"},
        {"docs/empty.dat", ""},
    };
    // Every file is written under src/. The empty docs/nothing folder is made separately so that
    // StoreEmptySubDirs has something to store.
    for (const auto& [name, data] : files) WriteFile(tmp / ("src/" + name), data);
    fs::create_directories(tmp / "src/docs/nothing");
    // DOS times keep seconds in two-second steps, so an even time can come back unchanged through
    // dosTime().
    const time_t when = 1500000000;  // 2017-07-14, even seconds
    fs::last_write_time(tmp / "src/top.txt",
                        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    // Clearing every write bit makes top.txt read-only, which the writer must carry as the 0x01
    // attribute bit checked below.
    fs::permissions(tmp / "src/top.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    TBlakHole w;
    w.DeflateType = dtDeflateF;
    w.StoreEmptySubDirs = true;
    w.StoredDirNames = sdRelative;
    const WriteRun run = Write(w, tmp / "tree.bh", {tmp / "src/"});
    // Write access is given back only after Compress() has read the file.
    fs::permissions(tmp / "src/top.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(run.errors.empty());
    // Four files are counted; the empty folder's entry, seen later in the listing, is not.
    EXPECT_EQ(run.count, 4);

    bool clean = false;
    std::map<std::string, RawEntry> byName;
    for (const RawEntry& e : WalkBh(ReadFile(tmp / "tree.bh"), 0, &clean)) byName[e.name] = e;
    EXPECT_TRUE(clean);
    for (const auto& [name, data] : files) {
        std::string stored = name;
        // Stored names use backslashes, so "docs/deep/data.bin" is looked up as
        // "docs\deep\data.bin".
        std::replace(stored.begin(), stored.end(), '/', '\\');
        ASSERT_TRUE(byName.count(stored)) << stored;
        const RawEntry& e = byName[stored];
        EXPECT_EQ(Contents(e), data) << name;
        EXPECT_EQ(e.crc(), Crc(data)) << name;
        // With dtDeflateF a deflated entry carries flag 0x04. A stored one, such as the empty
        // file, carries 0.
        EXPECT_EQ(e.flags(), e.method() == 8 ? 0x04 : 0) << name;  // fast setting
    }
    ASSERT_TRUE(byName.count("docs\\nothing"));
    // The folder entry carries the 0x10 directory attribute and no packed bytes.
    EXPECT_EQ(byName["docs\\nothing"].attributes() & 0x10, 0x10);
    EXPECT_EQ(byName["docs\\nothing"].packed(), 0u);
    EXPECT_EQ(byName["top.txt"].dosTime(), DosFromDateTime(DateTimeFromUnix(when)));
    EXPECT_EQ(byName["top.txt"].attributes(), 0x21);  // archive, read-only

    // Our reader lists the same entries without an error and extracts the same bytes.
    const Listing l = List(tmp / "tree.bh");
    EXPECT_EQ(l.type, atBh);
    EXPECT_TRUE(l.errors.empty());
    // Five entries are listed: the four files plus the folder.
    EXPECT_EQ(l.entries.size(), 5u);
    const int folder = IndexOf(l, "docs/nothing");
    ASSERT_GE(folder, 0);
    EXPECT_EQ(l.attributes[folder], "d____");
    TUnBh x;
    const Extraction ex = RunExtractor(x, tmp / "tree.bh", tmp / "out");
    EXPECT_TRUE(ex.errors.empty());
    std::map<std::string, std::string> expected;
    for (const auto& [name, data] : files) expected[name] = Sha256Hex(data);
    EXPECT_EQ(HashTree(tmp / "out"), expected);
    EXPECT_TRUE(fs::is_directory(tmp / "out/docs/nothing"));
}

TEST(BlakHoleWriter, PasswordEncryptsWithTheTraditionalCipher) {
    TempDir tmp;
    const std::string text = std::string(4000, 'x') + "secret text";
    WriteFile(tmp / "s.txt", text);
    // Ten bytes grow under deflate, so this file is stored even when encrypted.
    WriteFile(tmp / "tiny", "0123456789");
    TBlakHole w;
    w.SetPassword("pa55");
    const WriteRun run = Write(w, tmp / "e.bh", {tmp / "s.txt", tmp / "tiny"});
    EXPECT_TRUE(run.errors.empty());
    const std::string bytes = ReadFile(tmp / "e.bh");
    EXPECT_EQ(bytes.find("secret text"), std::string::npos);
    const std::vector<RawEntry> entries = WalkBh(bytes);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].flags() & 1, 1);
    EXPECT_EQ(entries[0].method(), 8);
    EXPECT_EQ(Contents(entries[0], "pa55"), text);
    // The test reader returns this marker rather than bytes when the password does not check out.
    EXPECT_EQ(Contents(entries[0], "wrong"), "<wrong password>");
    EXPECT_EQ(entries[1].method(), 0);
    // Ten stored bytes plus 12 cipher header bytes give 22.
    EXPECT_EQ(entries[1].packed(), 10u + 12u);  // the cipher's header counts in the packed size
    EXPECT_EQ(Contents(entries[1], "pa55"), "0123456789");

    // Listing shows the packed size without the cipher's 12 bytes, and the entries as encrypted.
    const Listing l = List(tmp / "e.bh");
    ASSERT_EQ(l.entries.size(), 2u);
    // The listing subtracts those 12 bytes and shows 10.
    EXPECT_EQ(l.entries[1].PackedSize, 10u);
    EXPECT_TRUE(l.entries[0].Encrypted);
    EXPECT_EQ(l.attributes[0], "a__e_");

    // Extraction: the Passwords list first, then OnGetPassword until it gives up.
    struct Case {
        const char* label;
        std::vector<std::string> list;
        std::vector<std::string> asked;  // answers of OnGetPassword, in turn
        bool opens;
    } cases[] = {
        {"from the list", {"nope", "pa55"}, {}, true},
        {"asked after a wrong one", {}, {"nope", "pa55"}, true},
        {"never given", {"nope"}, {"still wrong"}, false},
    };
    for (const Case& c : cases) {
        TempDir out;
        TUnBh x;
        x.Passwords = c.list;
        size_t asked = 0;
        x.OnGetPassword = [&](TArcComponent&, const std::string&, std::string& pw, bool& tryAgain) {
            // Once the scripted answers run out, tryAgain goes false and the extractor stops
            // asking.
            tryAgain = asked < c.asked.size();
            if (tryAgain) pw = c.asked[asked++];
        };
        const Extraction ex = RunExtractor(x, tmp / "e.bh", out.path());
        if (c.opens) {
            // A wrong password tried before the right one may leave errInvalidPassword as the
            // first error, yet both files must still come out intact.
            EXPECT_TRUE(ex.errors.empty() || ex.errors[0].code == errInvalidPassword) << c.label;
            EXPECT_EQ(ReadFile(out / "s.txt"), text) << c.label;
            EXPECT_EQ(ReadFile(out / "tiny"), "0123456789") << c.label;
        } else {
            EXPECT_FALSE(ex.errors.empty()) << c.label;
            // When no password opens the entries, nothing at all is written to the output.
            EXPECT_TRUE(HashTree(out.path()).empty()) << c.label;
        }
    }
}

TEST(BlakHoleWriter, UpdatesAndDeletionsCopyKeptEntriesByteForByte) {
    TempDir tmp;
    WriteFile(tmp / "a.txt", std::string(3000, 'a'));
    WriteFile(tmp / "b.bin", Sample(2000, 4));
    WriteFile(tmp / "c.txt", "ccc");
    // Kept entries of another writer's making (an extra field, reserved bytes) must survive too.
    const std::string foreign = StoredEntry("old\\x.txt", "from elsewhere", "EXTRA");
    // Type detection looks for an archive inside a program from offset 17000 on.
    const std::string stub = "MZ" + std::string(20000, '\x90');
    struct Case {
        const char* label;
        std::string prefix;  // a program stub makes it self-extracting
    } cases[] = {{"plain", ""}, {"self-extracting", stub}};
    for (const Case& c : cases) {
        const std::string archive = tmp / (std::string(c.label) + ".bh");
        {
            TBlakHole w;
            Write(w, archive, {tmp / "a.txt", tmp / "b.bin"});
        }
        // The foreign entry is placed first, after the optional stub, ahead of the writer's two
        // entries, which gives three old entries.
        WriteFile(archive, c.prefix + foreign + ReadFile(archive));
        const std::string before = ReadFile(archive);
        const std::vector<RawEntry> old = WalkBh(before, c.prefix.size());
        ASSERT_EQ(old.size(), 3u) << c.label;

        TBlakHole add;
        const WriteRun added = Write(add, archive, {tmp / "c.txt"});
        EXPECT_TRUE(added.errors.empty()) << c.label;
        // Kept entries are presented in archive order, with forward slashes, before the new c.txt.
        EXPECT_EQ(added.presented, (std::vector<std::string>{"old/x.txt", "a.txt", "b.bin", "c.txt"})) << c.label;
        std::string after = ReadFile(archive);
        // Adding must only append: the whole earlier file, stub included, stays a prefix of the
        // new one.
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << c.label << ": kept bytes changed";
        bool clean = false;
        std::vector<RawEntry> now = WalkBh(after, c.prefix.size(), &clean);
        ASSERT_EQ(now.size(), 4u) << c.label;
        EXPECT_TRUE(clean);
        EXPECT_EQ(Contents(now[3]), "ccc");

        TBlakHole del;
        del.Switch = swDelete;
        // The delete spec matches the stored name "a.txt", not a path on disk.
        const WriteRun deleted = Write(del, archive, {"a.txt"});
        EXPECT_EQ(deleted.count, 1) << c.label;
        after = ReadFile(archive);
        EXPECT_EQ(after.substr(0, c.prefix.size()), c.prefix) << c.label;
        now = WalkBh(after, c.prefix.size(), &clean);
        ASSERT_EQ(now.size(), 3u) << c.label;
        EXPECT_TRUE(clean);
        // With a.txt, which was old[1], removed, the new first and second entries must equal the
        // foreign entry and b.bin as they were before.
        EXPECT_EQ(after.substr(now[0].offset, now[0].size), before.substr(old[0].offset, old[0].size));
        EXPECT_EQ(after.substr(now[1].offset, now[1].size), before.substr(old[2].offset, old[2].size));
        // The stub survives the rewrite, so the type is still detected as self-extracting.
        EXPECT_EQ(List(archive).type, c.prefix.empty() ? atBh : atBhExe) << c.label;
    }
}

TEST(BlakHoleWriter, ASourceThatChangesWhileReadIsLeftOutAndTheOldEntryKept) {
    for (const bool encrypted : {false, true}) {  // the cipher reads the file twice
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        TempDir tmp;
        const std::string archive = tmp / "t.bh";
        WriteFile(tmp / "a.bin", "old a");
        {
            TBlakHole w;
            Write(w, archive, {tmp / "a.bin"});
        }
        const std::string before = ReadFile(archive);
        ASSERT_EQ(WalkBh(before).size(), 1u);
        // A 600000-byte incompressible file makes progress fire in the middle of a.bin, before its
        // end is read.
        WriteFile(tmp / "a.bin", Sample(600000, 5));
        WriteFile(tmp / "c.txt", "ccc");
        TBlakHole w;
        if (encrypted) w.SetPassword("pw");
        bool struck = false, inA = false;
        // Tracks whether the file being read is a.bin, so that only its progress triggers the
        // truncation.
        w.OnBegin = [&](TArcComponent&, const std::string& file, int, bool&) { inA = file.ends_with("a.bin"); };
        w.OnProgress = [&](TArcComponent&, uint8_t byFile, uint8_t) {
            // Truncation happens once: on the first nonzero per-file progress while a.bin is being
            // read.
            if (struck || byFile == 0 || !inA) return;
            fs::resize_file(tmp / "a.bin", 1000);
            struck = true;
        };
        const WriteRun r = Write(w, archive, {tmp / "a.bin", tmp / "c.txt"});
        EXPECT_TRUE(struck);
        // Exactly one error is raised, the size change, and nothing else fails.
        EXPECT_EQ(r.errors, std::vector<int>{errFileSizeDifferent});
        bool clean = false;
        const std::string after = ReadFile(archive);
        const std::vector<RawEntry> now = WalkBh(after, 0, &clean);
        // The old a.bin entry is kept and c.txt is added after it, giving two entries.
        ASSERT_EQ(now.size(), 2u);
        EXPECT_TRUE(clean);
        // The earlier archive held only the old a.bin entry, so the first entry must reproduce it
        // byte for byte.
        EXPECT_EQ(after.substr(0, now[0].size), before);  // the old entry, byte for byte
        EXPECT_EQ(now[1].name, "c.txt");
        EXPECT_EQ(Contents(now[1], "pw"), "ccc");
    }
}

// ---- The reader, on archives built here -----------------------------------------------------

TEST(BlakHoleReader, DamageIsReportedAndNeverRewritten) {
    const std::string good = StoredEntry("one.txt", "first") + StoredEntry("two.txt", "second");
    const std::string oneOnly = StoredEntry("one.txt", "first");
    std::string badCrc = good;
    // The 37 fixed header bytes plus the 7-byte name "one.txt" put index 44 on the first data
    // byte.
    badCrc[37 + 7] ^= 1;  // "first" -> "girst"
    struct Case {
        const char* label;
        std::string bytes;
        int error;            // expected while listing; 0: none
        size_t listed;
        // This is judged with TUnBh on disk, independently of the listing's error.
        bool extractsOne;     // one.txt comes out intact
    } cases[] = {
        {"ends right after the last entry", good, 0, 2, true},
        {"trailing bytes", good + "garbage after the end", errBadFileHeader, 2, true},
        {"a header cut short", oneOnly + good.substr(oneOnly.size(), 20), errUnexpectedEof, 1, true},
        {"data cut short", good.substr(0, good.size() - 3), errUnexpectedEof, 1, true},
        {"name past the end", oneOnly + Header(0, 0, "name", 0, 0, 0).substr(0, 39), errUnexpectedEof, 1, true},
        {"checksum wrong", badCrc, 0, 2, false},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string archive = tmp / "d.bh";
        WriteFile(archive, c.bytes);
        const Listing l = List(archive);
        EXPECT_EQ(l.entries.size(), c.listed) << c.label;
        if (c.error) {
            ASSERT_FALSE(l.errors.empty()) << c.label;
            EXPECT_EQ(l.errors[0].code, c.error) << c.label;
        } else {
            EXPECT_TRUE(l.errors.empty()) << c.label;
        }
        TZipCheck check;
        const Extraction tested = RunExtractor(check, archive, tmp / "unused");
        // An empty crcPass map counts as all passing, so the errors list also decides the result.
        const bool allPass = std::all_of(tested.crcPass.begin(), tested.crcPass.end(), [](auto& p) { return p.second; });
        // A test run passes only when the listing saw no damage and one.txt is intact. The bad-CRC
        // case has no listing error but fails here.
        EXPECT_EQ(tested.errors.empty() && allPass, c.error == 0 && c.extractsOne) << c.label;
        TUnBh x;
        RunExtractor(x, archive, tmp / "out");
        EXPECT_EQ(fs::exists(tmp / "out/one.txt") && ReadFile(tmp / "out/one.txt") == "first", c.extractsOne) << c.label;

        // A damaged archive is never rewritten: entries after the damage would be lost.
        WriteFile(tmp / "new.txt", "new");
        TBlakHole w;
        const WriteRun run = Write(w, archive, {tmp / "new.txt"});
        // Only where listing reported damage must the writer refuse and leave every byte as it
        // was.
        if (c.error) {
            EXPECT_FALSE(run.errors.empty()) << c.label;
            EXPECT_EQ(ReadFile(archive), c.bytes) << c.label;
        }
    }
}

TEST(BlakHoleReader, UnknownMethodSkipsOnlyThatEntry) {
    TempDir tmp;
    const std::string archive = tmp / "m.bh";
    // Method 9 has four packed bytes and a zero CRC. The stored entry after it must still be
    // reached.
    WriteFile(archive, Header(9, 0, "odd.bin", 4, 4, 0) + "????" + StoredEntry("ok.txt", "fine"));
    TUnBh x;
    const Extraction ex = RunExtractor(x, archive, tmp / "out");
    // Only the unknown entry fails: one error, and ok.txt alone is extracted.
    ASSERT_EQ(ex.errors.size(), 1u);
    EXPECT_EQ(ex.errors[0].code, errUnsupportedMethod);
    EXPECT_EQ(HashTree(tmp / "out"), (std::map<std::string, std::string>{{"ok.txt", Sha256Hex("fine")}}));
}

// Methods 1 and 3 are the -lh5- and -lh6- streams of LHA: real ones, written by an LHA tool, are
// lifted out of level 0 archives of the fixtures and wrapped in BlakHole headers here.
TEST(BlakHoleReader, LzhMethodsDecodeStreamsThatLhaToolsWrote) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(root) || !HaveTool("lha")) GTEST_SKIP() << "fixtures or lhasa missing";
    struct Case {
        const char* sample;
        uint8_t method;
    } cases[] = {{"lha/lhasa/explzh_723/h0_lh5.lzh", 1}, {"lha/lhasa/explzh_723/h0_lh6.lzh", 3}};
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string lzh = ReadFile(std::string(root) + "/" + c.sample);
        // Byte 20 of an LHA level 0 header is its level. Byte 21 is the name length, and the name
        // starts at byte 22.
        ASSERT_EQ(lzh[20], 0) << "a level 0 header";
        const std::string name = lzh.substr(22, uint8_t(lzh[21]));
        // The packed stream starts after the header size held in byte 0 plus 2 bytes, and runs for
        // the packed size stored at offset 7. The unpacked size is stored at offset 11.
        const std::string packed = lzh.substr(2 + uint8_t(lzh[0]), le32(lzh, 7));
        // lha extracts the same sample to give the reference content that the decoded stream must
        // equal.
        ASSERT_TRUE(Shell("cd " + tmp.path() + " && mkdir ref && cd ref && lha xq " + root + "/" + c.sample));
        const std::string content = ReadFile(tmp / ("ref/" + name));
        ASSERT_EQ(content.size(), le32(lzh, 11));
        const std::string entry = Header(c.method, 0, "gpl", uint32_t(packed.size()), uint32_t(content.size()), Crc(content));
        WriteFile(tmp / "lzh.bh", entry + packed + StoredEntry("after.txt", "next entry"));
        // Bytes 15 to 18 of Header are the packed size. It is replaced by 16, and only the first
        // 16 packed bytes follow, so the stream ends early while its sizes look consistent.
        WriteFile(tmp / "cut.bh", entry.substr(0, 15) + std::string("\x10\0\0\0", 4) + entry.substr(19) + packed.substr(0, 16));

        TUnBh x;
        const Extraction ex = RunExtractor(x, tmp / "lzh.bh", tmp / "out");
        EXPECT_TRUE(ex.errors.empty()) << c.sample;
        EXPECT_EQ(ReadFile(tmp / "out/gpl"), content) << c.sample;
        EXPECT_EQ(ReadFile(tmp / "out/after.txt"), "next entry") << c.sample;
        // The stream cut after 16 bytes: reported, never passed as good.
        TZipCheck check;
        const Extraction cut = RunExtractor(check, tmp / "cut.bh", tmp / "unused");
        // Either an error or a failed CRC for gpl is accepted; a pass is not.
        EXPECT_TRUE(!cut.errors.empty() || (cut.crcPass.count("gpl") && !cut.crcPass.at("gpl"))) << c.sample;
    }
}

}  // namespace
}  // namespace norvane::test
