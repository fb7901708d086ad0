// TLha (Lha1) as the window drives it, judged by lhasa and 7-Zip: new archives in every method
// test clean and extract the same files, matches never reach past -lh5-'s 8 KiB window, files
// that do not shrink and StoreFilesOfType extensions are stored; adding and deleting copy every
// kept entry byte for byte (also entries other LHA tools wrote); a damaged archive and a
// password are refused and the archive is left as it was.
#include <gtest/gtest.h>

#include "engine/components/comp_lha.h"
#include "engine/formats/lha/lha_header.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace writer_test;

namespace {

// Both tools must resolve on the PATH: the && makes the status nonzero if either lookup fails, and
// the tests that call this skip rather than fail.
bool haveTools() { return run("command -v lha && command -v 7z").status == 0; }

// Text whose repeats lie 9 KiB apart: within -lh6-'s window, beyond -lh5-'s.
std::string farRepeats() {
    // The second copy of block starts 12,000 bytes after the first (3,000 + 9,000) and the third
    // 23,000 after the second (3,000 + 20,000), so both distances exceed 8,192 but stay under
    // 32,768.
    const std::string block = randomBytes(3000, 11);
    return block + randomBytes(9000, 12) + block + std::string(20000, 'x') + block;
}

// The tree covers each case the writer tests check: repetitive text, far repeats, incompressible
// noise, a .zip for StoreFilesOfType, a zero-length file, a non-ASCII UTF-8 name two directories
// deep, and an empty directory for StoreEmptySubDirs.
void makeTree(const TempFolder& tmp) {
    std::string text;
    // The line numbers cycle through 97 values, so the 4,000 lines repeat often and text.txt
    // shrinks under every method.
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the archive test\n";
    writeFile(tmp / "src/text.txt", text);
    writeFile(tmp / "src/far.bin", farRepeats());
    writeFile(tmp / "src/random.bin", randomBytes(50000, 5));
    writeFile(tmp / "src/inner.zip", std::string(5000, 'z'));
    writeFile(tmp / "src/empty.txt", "");
    writeFile(tmp / "src/sub/deeper/\xE5\x90\x8D\xE5\xAD\x97.txt", "named in UTF-8\n");
    fs::create_directories(tmp / "src/hollow");
}

// Collects what OnError reported during one Compress call: how many times it fired and the
// extended message each time.
struct Written {
    int errors = 0;
    std::vector<std::string> extended;
};

Written compress(TLha& lha, const std::string& archive) {
    // Errors are counted instead of failing the test here, so each caller decides whether an error
    // is expected.
    Written w;
    lha.SetArchiveFile(archive);
    // Progress reports are ignored; only errors matter to these tests.
    lha.OnRead = [](TArcComponent&, int, int) {};
    lha.OnError = [&](TArcComponent&, const std::string&, const std::string& ext, const std::string&, int) {
        ++w.errors;
        w.extended.push_back(ext);
    };
    lha.Compress();
    return w;
}

// Every entry's bytes (header and data) in archive order.
std::vector<std::string> rawEntries(const std::string& archive) {
    // The headers are parsed through FileSource, while the whole file is also read into memory so
    // each entry can be sliced out by offset.
    engine::FileSource file;
    std::vector<std::string> out;
    if (!file.open(archive)) return out;
    const std::string bytes = readFile(archive);
    // The loop stops at the first position that is not an entry, whether that is the end marker or
    // a damaged header, so a damaged archive yields fewer slices.
    for (int64_t at = 0;;) {
        engine::lha::LhaHeader h;
        if (engine::lha::ReadLhaHeader(file, at, &h) != engine::lha::HeaderStatus::Entry) break;
        // Each slice runs from the header's start to the end of its packed data: a header at 0
        // with data at 40 and 100 packed bytes gives bytes 0 to 139, and the next header is read
        // at 140.
        const int64_t end = h.dataOffset + static_cast<int64_t>(h.packedSize);
        out.push_back(bytes.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)));
        at = end;
    }
    return out;
}

// Maps each entry's display name to its method tag. If two entries share a name, the later one
// wins.
std::map<std::string, std::string> methodsOf(const std::string& archive) {
    engine::FileSource file;
    std::map<std::string, std::string> out;
    if (!file.open(archive)) return out;
    for (int64_t at = 0;;) {
        engine::lha::LhaHeader h;
        if (engine::lha::ReadLhaHeader(file, at, &h) != engine::lha::HeaderStatus::Entry) break;
        out[engine::lha::LhaDisplayName(h, {})] = h.method;
        at = h.dataOffset + static_cast<int64_t>(h.packedSize);
    }
    return out;
}

}  // namespace

TEST(LhaWriter, NewArchivesTestAndExtractCleanWithLhasaAnd7z) {
    if (!haveTools()) GTEST_SKIP() << "lhasa or 7z missing";
    const struct {
        TCompressMethod method;
        TDeflateType effort;
        const char* packedAs;
    } cases[] = {{cmFrozen5, dtDeflateX, "-lh5-"}, {cmFrozen6, dtDeflateN, "-lh6-"}, {cmFrozen6, dtDeflateF, "-lh6-"},
                 {cmStore, dtDeflateN, "-lh0-"}};
    for (const auto& c : cases) {
        TempFolder tmp;
        makeTree(tmp);
        TLha lha;
        lha.CompressMethod = c.method;
        lha.DeflateType = c.effort;
        // Together these settings should make the archive hold the empty hollow directory as a
        // -lhd- entry and store inner.zip with -lh0-.
        lha.StoreEmptySubDirs = true;
        lha.StoreFilesOfType = {".ZIP"};
        lha.FileSpec = {tmp / "src/"};
        lha.StoredDirNames = sdRelativeStoreStart;
        const std::string archive = tmp / "out.lzh";
        const Written w = compress(lha, archive);
        ASSERT_EQ(w.errors, 0) << c.packedAs;

        EXPECT_EQ(run("lha t " + shellQuoted(archive)).status, 0) << c.packedAs;
        EXPECT_EQ(run("7z t " + shellQuoted(archive)).status, 0) << c.packedAs;
        fs::create_directories(tmp / "lhasa");
        fs::create_directories(tmp / "7z");
        EXPECT_EQ(run("cd " + shellQuoted(tmp / "lhasa") + " && lha xq " + shellQuoted(archive)).status, 0);
        EXPECT_EQ(run("cd " + shellQuoted(tmp / "7z") + " && 7z x -y " + shellQuoted(archive)).status, 0);
        // Both extractors must reproduce the source tree exactly, compared against the original
        // src folder.
        EXPECT_EQ(treeContents(tmp / "lhasa/src"), treeContents(tmp / "src")) << c.packedAs;
        EXPECT_EQ(treeContents(tmp / "7z/src"), treeContents(tmp / "src")) << c.packedAs;
        EXPECT_TRUE(fs::is_directory(tmp / "lhasa/src/hollow")) << c.packedAs;

        const auto methods = methodsOf(archive);
        EXPECT_EQ(methods.at("src/text.txt"), c.packedAs);
        EXPECT_EQ(methods.at("src/far.bin"), c.packedAs);
        EXPECT_EQ(methods.at("src/random.bin"), "-lh0-");  // did not shrink
        EXPECT_EQ(methods.at("src/inner.zip"), "-lh0-");   // StoreFilesOfType
        EXPECT_EQ(methods.at("src/hollow"), "-lhd-");
    }
}

TEST(LhaWriter, AddingAndDeletingKeepOtherEntriesByteForByte) {
    if (!haveTools()) GTEST_SKIP() << "lhasa or 7z missing";
    TempFolder tmp;
    makeTree(tmp);
    writeFile(tmp / "more/new.txt", std::string(3000, 'n'));
    // Our own archive, and ones other LHA tools wrote (level 0, 1 and 2 headers, links).
    std::vector<std::string> bases;
    {
        TLha lha;
        lha.FileSpec = {tmp / "src/"};
        ASSERT_EQ(compress(lha, tmp / "ours.lha").errors, 0);
        bases.push_back(tmp / "ours.lha");
    }
    // The fixture archives are optional. Without the variable, or if a file is absent, only the
    // archive built above is exercised.
    if (const char* root = std::getenv("NORVANE_FIXTURES"))
        for (const char* sample : {"lha/libarchive/test_read_format_lha_header0.lzh",
                                   "lha/libarchive/test_read_format_lha_header1.lzh",
                                   "lha/lhasa/lha_unix114i/h2_subdir.lzh"}) {
            const std::string copy = tmp / fs::path(sample).filename().string();
            if (fs::exists(std::string(root) + "/" + sample)) {
                fs::copy_file(std::string(root) + "/" + sample, copy);
                // The copy may carry the fixture's read-only mode, and the writer has to rewrite
                // the archive in place.
                fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
                bases.push_back(copy);
            }
        }
    for (const std::string& archive : bases) {
        const std::vector<std::string> before = rawEntries(archive);
        // At least two entries are needed so the check below shows that more than one kept entry
        // survives untouched.
        ASSERT_GE(before.size(), 2u) << archive;
        TLha add;
        add.FileSpec = {tmp / "more/new.txt"};
        // With no stored directory, the entry is named plain new.txt, which is the name the delete
        // pass below matches.
        add.StoredDirNames = sdNone;
        ASSERT_EQ(compress(add, archive).errors, 0) << archive;
        std::vector<std::string> after = rawEntries(archive);
        ASSERT_EQ(after.size(), before.size() + 1) << archive;
        // The old entries must come first, unchanged and in their old order; the new entry is only
        // appended after them.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << archive;

        // Deleting the new entry gives back the old archive's entries exactly.
        TLha del;
        del.Switch = swDelete;
        del.FileSpec = {"new.txt"};
        ASSERT_EQ(compress(del, archive).errors, 0) << archive;
        EXPECT_EQ(rawEntries(archive), before) << archive;
        EXPECT_EQ(run("lha t " + shellQuoted(archive)).status, 0) << archive;
    }
}

TEST(LhaWriter, DamagedArchivesAndPasswordsAreRefusedUntouched) {
    TempFolder tmp;
    makeTree(tmp);
    TLha lha;
    lha.FileSpec = {tmp / "src/"};
    ASSERT_EQ(compress(lha, tmp / "a.lha").errors, 0);
    std::string bytes = readFile(tmp / "a.lha");
    // A damaged second header: the checksum no longer matches.
    const std::vector<std::string> entries = rawEntries(tmp / "a.lha");
    // The first entry's length is the offset of the second header, so this flips byte 10 inside
    // that header. XOR with 0x55 always changes the byte.
    bytes[entries[0].size() + 10] ^= 0x55;
    writeFile(tmp / "a.lha", bytes);
    TLha add;
    add.FileSpec = {tmp / "src/empty.txt"};
    EXPECT_GT(compress(add, tmp / "a.lha").errors, 0);
    // The refused add must leave every byte of the damaged archive as it was.
    EXPECT_EQ(readFile(tmp / "a.lha"), bytes);

    TLha secret;
    // A password is refused before any output is made, so no archive file may appear.
    secret.SetPassword("hidden");
    secret.FileSpec = {tmp / "src/text.txt"};
    EXPECT_GT(compress(secret, tmp / "b.lha").errors, 0);
    EXPECT_FALSE(fs::exists(tmp / "b.lha"));
}
