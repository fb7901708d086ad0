// TMakeCab: what it writes is judged by cabextract (-t, and its extraction) and gcab -l; updates
// and deletions keep every kept file's content, time and attributes, also when the old cabinet
// used methods the writer does not make (Quantum, LZX); what the format cannot take is refused
// with the archive left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "engine/components/comp_cab.h"
#include "engine_test_support.h"
#include "writer_test_support.h"

namespace norvane::test {
namespace {

namespace fs = std::filesystem;
using writer_test::randomBytes;
using writer_test::run;
using writer_test::shellQuoted;

// The outcome of one Compress call: the count it returned and each error reported through OnError,
// in the order they came.
struct CabRun {
    int count = 0;
    std::vector<ErrorEvent> errors;
};

// Sets only the archive, FileSpec and the two handlers, so any method or Switch the caller set on
// w beforehand still applies; OnError appends into r, and OnRead gets a handler that does nothing,
// since the lister test below shows that a missing OnRead makes a run fail with 25270.
CabRun Make(TMakeCab& w, const std::string& archive, std::vector<std::string> spec) {
    CabRun r;
    w.SetArchiveFile(archive);
    w.FileSpec = std::move(spec);
    w.OnError = [&](TArcComponent&, const std::string& f, const std::string& x, const std::string&, int code) {
        r.errors.push_back({code, f, x});
    };
    w.OnRead = [](TArcComponent&, int, int) {};
    r.count = w.Compress();
    return r;
}

// cabextract's extraction of the archive: relative name -> SHA-256.
std::map<std::string, std::string> ExtractWithCabextract(const std::string& archive, const std::string& dest) {
    // An empty map stands for a failed cabextract run, so a comparison against a non-empty
    // expected map fails instead of passing silently.
    if (run("cabextract -q -d " + shellQuoted(dest) + " " + shellQuoted(archive)).status != 0) return {};
    return HashTree(dest);
}

// The tests that call this skip instead of failing when either tool is not found.
bool HaveCabTools() { return HaveTool("cabextract") && HaveTool("gcab"); }

TEST(CabWriter, NewCabinetsAreReadByCabextractAndGcab) {
    if (!HaveCabTools()) GTEST_SKIP() << "cabextract or gcab missing";
    TempDir tmp;
    // A 70003-byte text, random bytes, a non-ASCII name and an empty file; the count of 4 expected
    // below comes from these four.
    const std::map<std::string, std::string> files = {
        {"docs/readme.txt", std::string(70000, 'r') + "end"},  // spans more than one 32 KiB block
        {"docs/photo.jpg", randomBytes(50000, 5)},
        {"docs/中文名.txt", "non-ASCII name"},
        {"empty.dat", ""},
    };
    for (const auto& [name, data] : files) WriteFile(tmp / ("src/" + name), data);
    ::chmod((tmp / "src/empty.dat").c_str(), 0755);
    // Keyed by relative name with '/' separators, the same form HashTree gives for cabextract's
    // output.
    std::map<std::string, std::string> expected;
    for (const auto& [name, data] : files) expected[name] = Sha256Hex(data);

    // The methods map names only the two larger files; the method of the empty file and of the
    // non-ASCII name is not checked.
    struct Case {
        const char* label;
        TCompressMethod method;
        std::map<std::string, std::string> methods;  // our reader's method per entry
    } cases[] = {
        {"MSZIP", cmMsZip, {{"docs/readme.txt", "MSZIP"}, {"docs/photo.jpg", "MSZIP"}}},
        {"stored", cmStore, {{"docs/readme.txt", "Stored"}, {"docs/photo.jpg", "Stored"}}},
    };
    // Each case writes its own archive and extracts into its own folder, both named after the
    // label, so one case never reads another's output.
    for (const Case& c : cases) {
        const std::string archive = tmp / (std::string(c.label) + ".cab");
        TMakeCab w;
        w.CompressMethod = c.method;
        // The trailing slash names the folder; a count of 4 shows the files under docs/ are taken
        // as well.
        const CabRun made = Make(w, archive, {tmp / "src/"});
        EXPECT_TRUE(made.errors.empty()) << c.label;
        EXPECT_EQ(made.count, 4) << c.label;
        EXPECT_EQ(run("cabextract -t " + shellQuoted(archive)).status, 0) << c.label;
        EXPECT_EQ(ExtractWithCabextract(archive, tmp / (std::string("x-") + c.label)), expected) << c.label;
        const std::string gcab = run("gcab -l " + shellQuoted(archive)).output;
        // gcab prints names as the cabinet stores them, with a backslash as separator; finding one
        // name is enough here.
        EXPECT_NE(gcab.find("docs\\readme.txt"), std::string::npos) << gcab;
        const Listing l = List(archive);
        EXPECT_TRUE(l.errors.empty()) << c.label;
        ASSERT_EQ(l.entries.size(), 4u) << c.label;
        for (const auto& [name, method] : c.methods) {
            const int i = IndexOf(l, name);
            ASSERT_GE(i, 0) << name;
            EXPECT_EQ(l.entries[i].MethodName, method) << c.label << " " << name;
        }
        // empty.dat was given mode 0755 in the source tree, so its listed UnixMode shows whether
        // the writer kept the Unix mode.
        const int exe = IndexOf(l, "empty.dat");
        ASSERT_GE(exe, 0);
        EXPECT_EQ(l.entries[exe].UnixMode, 0755u) << "the executable attribute";
    }
}

TEST(CabWriter, UpdatesAndDeletionsKeepEveryKeptFile) {
    if (!HaveCabTools()) GTEST_SKIP() << "cabextract or gcab missing";
    TempDir tmp;
    const char* fixtures = std::getenv("NORVANE_FIXTURES");
    // The fixture cabinet is tested only when NORVANE_FIXTURES is set and the file exists;
    // otherwise only the cabinet written below is used.
    const std::string mixed = fixtures ? std::string(fixtures) + "/cab/libmspack/mszip_lzx_qtm.cab" : "";
    std::vector<std::string> origins;
    if (!mixed.empty() && fs::exists(mixed)) origins.push_back(mixed);  // MSZIP, LZX and Quantum folders
    // One of our own with a file large enough to be spooled to disk while the cabinet is rewritten.
    WriteFile(tmp / "own/big.bin", randomBytes(5 << 20, 6));
    WriteFile(tmp / "own/small.txt", "small");
    {
        TMakeCab w;
        ASSERT_TRUE(Make(w, tmp / "own.cab", {tmp / "own/"}).errors.empty());
        origins.push_back(tmp / "own.cab");
    }
    WriteFile(tmp / "added.txt", "added later");
    for (const std::string& origin : origins) {
        // Every origin is copied over the same work.cab; owner write is added because copy_file
        // carries over the source's permission bits, and the writer has to rewrite this file.
        const std::string archive = tmp / "work.cab";
        fs::copy_file(origin, archive, fs::copy_options::overwrite_existing);
        fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
        const Listing before = List(archive);
        // This extraction is the content reference: every file cabextract gets from the original
        // must come back unchanged after the add.
        const auto beforeFiles = ExtractWithCabextract(archive, tmp / "before");
        ASSERT_FALSE(beforeFiles.empty()) << origin;

        TMakeCab add;
        // Switch keeps its default here, and the expected tree (old files plus added.txt) shows
        // that the default adds to the existing cabinet instead of replacing it.
        const CabRun added = Make(add, archive, {tmp / "added.txt"});
        EXPECT_TRUE(added.errors.empty()) << origin;
        EXPECT_EQ(run("cabextract -t " + shellQuoted(archive)).status, 0) << origin;
        auto expected = beforeFiles;
        expected["added.txt"] = Sha256Hex("added later");
        EXPECT_EQ(ExtractWithCabextract(archive, tmp / "after-add"), expected) << origin;
        // Times and attributes of the kept files are the old ones.
        const Listing after = List(archive);
        // Compared by name from the old listing, so entries from the Quantum and LZX folders must
        // keep their old time and attributes as well, not take new ones.
        for (const TArcEntry& e : before.entries) {
            const int i = IndexOf(after, e.FileName);
            ASSERT_GE(i, 0) << e.FileName;
            EXPECT_EQ(after.entries[i].ModTime, e.ModTime) << e.FileName;
            EXPECT_EQ(after.entries[i].ExternalAttr, e.ExternalAttr) << e.FileName;
        }

        TMakeCab del;
        del.Switch = swDelete;
        // The name is given as stored in the cabinet, without any folder of tmp; a count of 1
        // shows that exactly that entry matched.
        const std::string victim = before.entries[0].FileName;
        const CabRun deleted = Make(del, archive, {victim});
        EXPECT_EQ(deleted.count, 1) << origin;
        expected.erase(victim);
        EXPECT_EQ(ExtractWithCabextract(archive, tmp / "after-delete"), expected) << origin;
        // Cleared so that the next origin's extractions start in empty folders and HashTree sees
        // only that round's files.
        fs::remove_all(tmp / "before");
        fs::remove_all(tmp / "after-add");
        fs::remove_all(tmp / "after-delete");
    }
    // big.bin is 5 MiB so that the rewrite spools; no name starting with "nvcab" may be left in
    // tmp's top level after every round.
    for (const auto& f : fs::directory_iterator(tmp.path()))
        EXPECT_NE(f.path().filename().string().rfind("nvcab", 0), 0u) << "spool left behind: " << f.path();
}

TEST(CabWriter, WhatACabinetCannotTakeIsRefusedAndTheArchiveKept) {
    if (!HaveCabTools()) GTEST_SKIP() << "cabextract or gcab missing";
    TempDir tmp;
    // 40000 random bytes make the compressed data long enough for the flip at size - 100 below to
    // land in it rather than in the headers.
    WriteFile(tmp / "a.txt", randomBytes(40000, 7));
    WriteFile(tmp / "b.txt", "b");
    {
        TMakeCab w;
        ASSERT_TRUE(Make(w, tmp / "base.cab", {tmp / "a.txt"}).errors.empty());
    }
    const std::string base = ReadFile(tmp / "base.cab");
    std::string damaged = base;
    damaged[damaged.size() - 100] ^= 0x55;  // inside the compressed data: its block checksum fails
    std::string setMember = base;
    setMember[30] |= 0x02;  // "another cabinet follows"

    // archive holds the bytes the file has before the run, and every case must leave the file
    // equal to them; error is the code the first reported error must carry.
    struct Case {
        const char* label;
        std::string archive;  // bytes before the change
        std::function<void(TMakeCab&)> setUp;
        int error;
    } cases[] = {
        {"password", base, [](TMakeCab& w) { w.SetPassword("secret"); }, errUnsupportedArcType},
        {"member of a set", setMember, nullptr, errUnsupportedArcType},
        {"damaged data", damaged, nullptr, errCrcCheck},
        {"every file deleted", base, [](TMakeCab& w) { w.Switch = swDelete; w.FileSpec = {"*.*"}; }, errUpdatingArchive},
        {"source changed while written", base,
         [&tmp](TMakeCab& w) {
             // Grows b.txt from 1 byte to 10 during the run; the case expects errFileSizeDifferent
             // and the old archive kept.
             w.OnEnd = [&tmp](TArcComponent&, const std::string&, bool) { WriteFile(tmp / "b.txt", "bigger now"); };
         },
         errFileSizeDifferent},
    };
    for (const Case& c : cases) {
        // All cases share t.cab; b.txt is reset to "b" each time because the OnEnd case rewrites
        // it.
        const std::string archive = tmp / "t.cab";
        WriteFile(archive, c.archive);
        WriteFile(tmp / "b.txt", "b");
        TMakeCab w;
        // FileSpec is set before setUp so that the deletion case can replace it with "*.*".
        w.FileSpec = {tmp / "b.txt"};
        if (c.setUp) c.setUp(w);
        // Make is not used here: it would assign FileSpec after setUp and undo the deletion case's
        // spec, so its handlers are installed by hand.
        CabRun r;
        w.SetArchiveFile(archive);
        w.OnError = [&](TArcComponent&, const std::string& f, const std::string& x, const std::string&, int code) {
            r.errors.push_back({code, f, x});
        };
        w.OnRead = [](TArcComponent&, int, int) {};
        r.count = w.Compress();
        ASSERT_FALSE(r.errors.empty()) << c.label;
        // Only the first error's code is checked; its extended text is printed to help when the
        // code differs.
        EXPECT_EQ(r.errors[0].code, c.error) << c.label << ": " << r.errors[0].extended;
        EXPECT_EQ(ReadFile(archive), c.archive) << c.label;
    }
}

}  // namespace
}  // namespace norvane::test
