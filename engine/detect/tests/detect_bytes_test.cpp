// The detection procedure on byte patterns built in the test: the signature table in both
// contexts, leading zeros, the text and tar tests, the executable tests in their order, the
// signature scan with its exclusions, and the probe library's differences.
#include <gtest/gtest.h>

#include "engine/detect/detect.h"
#include "engine/detect/spanned_volume.h"
#include "test_support.h"

using namespace norvane;
using namespace detect_test;

namespace {

// One expectation: the bytes written under fileName, the type DetectArchiveType must return, and
// the startOffset it must record (-1 when none is recorded).
struct Case {
    const char* label;
    Bytes data;
    TArcType type;
    int64_t start;
    const char* fileName = "file.bin";
};

// Filler of size n with data at offset.
Bytes at(size_t n, size_t offset, const Bytes& data) {
    Bytes b = filler(n);
    put(b, offset, data);
    return b;
}
Bytes at(size_t n, size_t offset, const std::string& s) { return at(n, offset, bytes(s)); }

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file starting with the four signature bytes, 64 bytes long.
Bytes sig(std::initializer_list<uint8_t> first) { return at(64, 0, Bytes(first)); }

void expectCases(const std::vector<Case>& cases, DetectMode mode = DetectMode::Engine) {
    TempDir dir;
    for (const Case& c : cases) {
        Detection d = DetectArchiveType(dir.write(c.fileName, c.data), mode);
        EXPECT_EQ(int(d.type), int(c.type)) << c.label << ": got " << ArchiveTypeName(d.type);
        EXPECT_EQ(d.startOffset, c.start) << c.label;
    }
}

}  // namespace

TEST(Detect, PlainSignatureTable) {
    // The file is 128 zeros, then a two-byte header start, then the tag at 130. Once the zeros are
    // skipped the tag sits at relative offset 2, and the start is 128.
    Bytes lhaAfterZeros = zeros(128);
    put(lhaAfterZeros, 128, Bytes{0x20, 0x55});
    put(lhaAfterZeros, 130, "-lh5-");
    put(lhaAfterZeros, 135, filler(200));
    Bytes shortLha = lhaAfterZeros;
    shortLha.resize(260);  // first non-zero byte at 128: 132 bytes left, one too few for the rule

    // An end record alone, PK 05 06 padded to 22 bytes, makes the empty archive.
    Bytes empty_zip = bytes(std::string("PK\x05\x06", 4));
    empty_zip.resize(22, 0);

    // The 19- and 20-byte cases bound the smallest file examined: the same signature gives atNA at
    // 19 bytes and atZip at 20. The ACE magic at offset 7 wins over a table row (1A 08) and over a
    // leading zero byte.
    expectCases({
        {"19 bytes", at(19, 0, "PK\x03\x04"), atNA, -1},
        {"20 bytes PK 03 04 + zeros", concat(bytes("PK\x03\x04"), zeros(16)), atZip, 0},
        {"empty ZIP", empty_zip, atZip, 0},
        {"BH", sig({'B', 'H', 5, 7}), atBh, -1},
        {"Rar!", sig({'R', 'a', 'r', '!'}), atRar, -1},
        {"PKG5", sig({'P', 'K', 'G', '5'}), atUnknown, -1},
        {"MSCF", sig({'M', 'S', 'C', 'F'}), atCab, -1},
        {"ARC B7 DF 54 57", sig({0xB7, 0xDF, 0x54, 0x57}), atArc, -1},
        {"MsGZ", sig({0x13, 0x5D, 0x65, 0x8C}), atMsGZ, -1},
        {"LHA -l at 2", at(64, 2, "-lh5-"), atLha, -1},
        {"ARC 1A 02", sig({0x1A, 0x02}), atArc, -1},
        {"ARC 1A 1E", sig({0x1A, 0x1E}), atArc, -1},
        {"ARC 1A 09", sig({0x1A, 0x09}), atArc, -1},
        {"PAK 1A 0A", sig({0x1A, 0x0A}), atPak, -1},
        {"PAK 1A 0B", sig({0x1A, 0x0B}), atPak, -1},
        {"gzip 1F 8B", sig({0x1F, 0x8B}), atGZip, -1},
        {"compress 1F 9D", sig({0x1F, 0x9D}), atGZip, -1},
        {"%!", sig({'%', '!'}), atGZip, -1},
        {"HA", sig({'H', 'A'}), atHA, -1},
        {"split marker PK 07 08", sig({'P', 'K', 7, 8}), atZipMV, -1},
        {"central header PK 01 02", sig({'P', 'K', 1, 2}), atZipMV, -1},
        {"PKG4", sig({'P', 'K', 'G', '4'}), atNA, -1},
        {"PKCI", sig({'P', 'K', 'C', 'I'}), atNA, -1},
        {"protected local header PL 03 04", sig({'P', 'L', 3, 4}), atZip, 0},
        {"ZO", sig({'Z', 'O'}), atZoo, -1},
        {"ARC SFX B7 92", sig({0xB7, 0x92}), atArcExe, 7716},
        {"ARJ 60 EA", sig({0x60, 0xEA}), atArj, -1},
        {"ACE magic at 7", at(64, 7, "**ACE**"), atAce, -1},
        {"ACE overrides a table match", concat(Bytes{0x1A, 0x08, 0, 0, 0, 0, 0}, at(57, 0, "**ACE**")), atAce, -1},
        {"ACE whose first byte is 0", concat(Bytes{0, 0x34, 0x31, 0, 0, 0, 0}, at(57, 0, "**ACE**")), atAce, -1},
        {"32 zeros then Rar!", concat(zeros(32), at(64, 0, "Rar!")), atRar, -1},
        {"LHA at 128 after zeros", lhaAfterZeros, atLha, 128},
        {"LHA after zeros, buffer too short for the rule", shortLha, atLha, -1},
        {"only zeros", zeros(4096), atNA, -1},
        {"nothing", filler(4096), atNA, -1},
    });
}

// After 32 zero bytes the signature is read at 32; signatureOffset reports that position while
// startOffset stays -1.
TEST(Detect, SignatureOffsetAfterLeadingZeros) {
    TempDir dir;
    Detection d = DetectArchiveType(dir.write("r", concat(zeros(32), at(64, 0, "Rar!"))));
    EXPECT_EQ(d.signatureOffset, 32);
}

TEST(Detect, EncodedText) {
    // The last case puts a newline at 4999, so begin starts at offset 5000, outside the text the
    // test examines.
    expectCases({
        {"begin 644", bytes("begin 644 a.txt\nM86)C\n`\nend\n") , atUUE, -1},
        {"begin 755 after other lines", bytes("Subject: x\n\nbegin 755 run\n"), atUUE, -1},
        {"begin 600 then M line", bytes("hello\nbegin 400 a\nM0123456789\nend\n"), atUUE, -1},
        {"begin without M line", bytes("begin 400 a\n#0123456789\n`\nend\n"), atNA, -1},
        {"M line before begin", bytes("M0123456789\nbegin 400 a\n#abc\n"), atNA, -1},
        {"base64 form", bytes("begin-base64 644 a\nYWJj\n====\n"), atNA, -1},
        {"begin beyond 5000 bytes", concat(at(5000, 4999, "\n"), bytes("begin 644 a\nM\n")), atNA, -1},
    });
}

namespace {

// A ustar header block with a correct checksum.
Bytes tarHeader(const std::string& name, char typeFlag, bool validChecksum = true) {
    // Fields at 100, 124, 136, 156 and 257 are mode, size, modification time, type flag and magic.
    // The checksum field at 148 holds blanks while the sum is taken, as ustar requires.
    Bytes h(512, 0);
    put(h, 0, name);
    put(h, 100, "0000644");
    put(h, 124, "00000000000");
    put(h, 136, "14000000000");
    h[156] = static_cast<uint8_t>(typeFlag);
    put(h, 257, std::string("ustar\0" "00", 8));
    put(h, 148, "        ");
    unsigned sum = 0;
    for (uint8_t c : h) sum += c;
    if (!validChecksum) sum += 1;
    char field[8];
    // snprintf writes six octal digits and a terminating zero, and the first seven bytes go into
    // the field. Adding 1 beforehand leaves a stored sum that is off by one.
    std::snprintf(field, sizeof field, "%06o", sum);
    put(h, 148, std::string(field, 7));
    return h;
}

}  // namespace

// A V volume label counts only when the next header is valid too, and a file of exactly one
// 512-byte header is not a tar.
TEST(Detect, TarHeaders) {
    Bytes plain = concat(tarHeader("a.txt", '0'), zeros(1024));
    Bytes label = concat(concat(tarHeader("My Backup", 'V'), tarHeader("a.txt", '0')), zeros(1024));
    Bytes labelBadSecond =
        concat(concat(tarHeader("My Backup", 'V'), tarHeader("a.txt", '0', false)), zeros(1024));
    Bytes bad = concat(tarHeader("a.txt", '0', false), zeros(1024));
    Bytes headerOnly = tarHeader("a.txt", '0');
    expectCases({
        {"ustar header", plain, atTar, -1},
        {"volume label, then a good header", label, atTar, -1},
        {"volume label, then a bad header", labelBadSecond, atNA, -1},
        {"bad checksum", bad, atNA, -1},
        {"not longer than 512 bytes", headerOnly, atNA, -1},
    });
}

// Single signatures are placed at 100, so the expected starts show each rule's offset: ACE 100 - 7
// = 93, the LHA tag 100 - 2 = 98. A ZIP found from start 0 is atZip, not atZipExe.
TEST(Detect, SignatureScanFromStart) {
    const size_t block = 32768;
    // The basic header length is 30, so the next 60 EA must be at 100 + 30 + 10 = 140; without it,
    // nothing is found.
    Bytes arj = at(4096, 100, Bytes{0x60, 0xEA, 30, 0});
    put(arj, 140, Bytes{0x60, 0xEA});
    Bytes arjAlone = at(4096, 100, Bytes{0x60, 0xEA, 30, 0});
    // With the header 20 bytes before the block end, the follow-up at block - 20 + 40 = block + 20
    // is past blockLen, so the ARJ test fails.
    Bytes arjAcrossBlock = at(2 * block, block - 20, Bytes{0x60, 0xEA, 30, 0});
    put(arjAcrossBlock, block + 20, Bytes{0x60, 0xEA});
    // A Cabinet header at scan start 0 drops the rest of block 0, which hides the RAR at 200; the
    // same RAR in the second block is found.
    Bytes cabThenRar = at(4096, 100, std::string("MSCF\0\0\0\0", 8));
    put(cabThenRar, 200, "Rar!");
    Bytes cabThenRarNextBlock = at(2 * block, 100, std::string("MSCF\0\0\0\0", 8));
    put(cabThenRarNextBlock, block + 100, "Rar!");
    // The eleventh block starts at 10 * 32768, so a signature there is found and one in the
    // twelfth block is not.
    expectCases({
        {"ACE magic", at(4096, 100, "**ACE**"), atAceExe, 93},
        {"LHA method tag", at(4096, 100, "-lh5-"), atLhaExe, 98},
        {"BH header", at(4096, 100, "BH\x05\x07"), atBhExe, 100},
        {"BH false positive", at(4096, 100, "BH\x05\x07\x0F\x94\xC3\x84"), atNA, -1},
        {"ZIP local header", at(4096, 100, "PK\x03\x04"), atZip, 100},
        {"ZIP false positive", at(4096, 100, std::string("PK\x03\x04\x74\x0B\x3D\x00", 8)), atNA, -1},
        {"Rar!", at(4096, 100, "Rar!"), atRarExe, 100},
        {"ARJ header followed by another", arj, atArjExe, 100},
        {"ARJ header alone", arjAlone, atNA, -1},
        {"ARJ header leaving its block", arjAcrossBlock, atNA, -1},
        {"Cabinet at scan start 0 drops its block", cabThenRar, atNA, -1},
        {"the next block is scanned", cabThenRarNextBlock, atRarExe, int64_t(block + 100)},
        {"eleventh block", at(11 * block, 10 * block + 5, "Rar!"), atRarExe, int64_t(10 * block + 5)},
        {"beyond eleven blocks", at(12 * block, 11 * block + 5, "Rar!"), atNA, -1},
    });
}

namespace {

// Every executable case begins with "MZ"; a page count of 0 keeps the DOS-image test quiet.
std::vector<Case> asPrograms(std::vector<Case> cases) {
    // putLe32 at 2 zeroes both the last-page size and the page count, and every case is written as
    // setup.exe.
    for (Case& c : cases) {
        put(c.data, 0, "MZ");
        putLe32(c.data, 2, 0);
        c.fileName = "setup.exe";
    }
    return cases;
}

}  // namespace

TEST(Detect, ExecutableTestsRunInOrder) {
    auto withRar = [](Bytes b, size_t offset) {
        put(b, offset, "Rar!");
        return b;
    };
    // The stub test wins over the archive the DOS image points to.
    Bytes stubAndImage = mzStub(8000, 6, 0x100);
    put(stubAndImage, 6674, Bytes{0x1A, 0x09});
    put(stubAndImage, 2816, "Rar!");
    expectCases({{"stub before DOS image", stubAndImage, atArcExe, 6674, "a.exe"}});
    // The LHA tag at 1947 gives a start two bytes earlier, 1945. The last three cases show the
    // scan begins at 17000: a RAR at 16990 is not seen, and a plain program gives atNA.
    expectCases(asPrograms({
        {"ARC at 6674", at(7000, 6674, Bytes{0x1A, 0x08}), atArcExe, 6674},
        {"PAK at 13138", at(14000, 13138, Bytes{0x1A, 0x0B}), atPakExe, 13138},
        {"LHA tag at 1947", at(4000, 1947, "-lh5-"), atLhaExe, 1945},
        {"ZIP at 7612", at(8000, 7612, "PK\x03\x04"), atZipExe, 7612},
        {"ZIP at 25661", at(26000, 25661, "PK\x03\x04"), atZipExe, 25661},
        {"scan from 17000", withRar(filler(30000), 17000), atRarExe, 17000},
        {"nothing is scanned before 17000", withRar(filler(30000), 16990), atNA, -1},
        {"ordinary program", filler(60000), atNA, -1},
    }));
}

TEST(Detect, ExecutableDosImageEnd) {
    // 6 pages, 0x100 bytes in the last one: the image ends at 6 * 512 + 256 - 512 = 2816.
    Bytes rar = mzStub(4000, 6, 0x100);
    put(rar, 2816, "Rar!");
    Bytes arj = mzStub(4000, 6, 0x100);
    put(arj, 2816, Bytes{'x', 'y', 0x60, 0xEA, 0x60, 0xEA});  // ARJ's 60 EA two bytes later
    Bytes zipHere = mzStub(4000, 6, 0x100);
    put(zipHere, 2816, "PK\x03\x04");
    // The image end plus 4 is 2816 + 4 = 2820, which is past the 2818-byte file, so startOffset
    // stays -1.
    Bytes beyondEnd = mzStub(2818, 6, 0x100);  // E + 4 is not below the file size
    put(beyondEnd, 2816, "Ra");
    expectCases({
        {"RAR after the DOS image", rar, atRarExe, 2816, "a.exe"},
        {"ARJ after the DOS image", arj, atArjExe, 2818, "a.exe"},
        // A ZIP header there is left to the end-record search; the offset stays recorded.
        {"ZIP header after the DOS image", zipHere, atNA, 2816, "a.exe"},
        {"image end too close to the file end", beyondEnd, atNA, -1, "a.exe"},
    });
}

TEST(Detect, ExecutableStringResourceOffsets) {
    // These images are 14000 bytes, below the scan start of 17000, so a miss in the string test
    // cannot be rescued by the scan.
    const size_t size = 14000;
    auto pe = [&](std::vector<std::u16string> strings, size_t archiveAt, const std::string& what,
                  bool plus = false) {
        Bytes b = peWithStrings(strings, size, plus);
        put(b, archiveAt, what);
        return b;
    };
    const std::string rar = "Rar!";
    // Seven bytes come before the ACE magic: the start is the string's offset, 9000, with the
    // magic at 9007.
    const std::string ace = std::string("\x12\x34\x1f\0\0\0\0**ACE**", 14);
    // String 0 is empty and string 1 holds the offset. When that offset holds no archive the next
    // string is tried, but a non-number or an empty string ends the test. Only five characters are
    // read, so 120003 becomes 12000.
    expectCases({
        {"offset in string 1", pe({u"", u"9000"}, 9000, rar), atRarExe, 9000, "a.exe"},
        {"PE32+", pe({u"", u"9000"}, 9000, rar, true), atRarExe, 9000, "a.exe"},
        {"ACE magic 7 bytes in", pe({u"", u"9000"}, 9000, ace), atAceExe, 9000, "a.exe"},
        {"first string points at nothing, the second at RAR", pe({u"", u"5000", u"9000"}, 9000, rar),
         atRarExe, 9000, "a.exe"},
        {"only five characters are read", pe({u"", u"120003"}, 12000, rar), atRarExe, 12000, "a.exe"},
        {"a string that is no number ends the test", pe({u"", u"x", u"9000"}, 9000, rar), atNA, -1,
         "a.exe"},
        {"an empty string ends the test", pe({u"", u"", u"9000"}, 9000, rar), atNA, -1, "a.exe"},
        {"offset past the end", pe({u"", u"99999"}, 9000, rar), atNA, -1, "a.exe"},
        {"no strings: nothing found before 17000", pe({}, 9000, rar), atNA, -1, "a.exe"},
        {"ARC signature implies its own offset", pe({u"", u"9000"}, 9000, "\xB7\x92"), atArcExe,
         7716, "a.exe"},
    });
}

TEST(Detect, SelfExtractingZipFromStringResource) {
    TempDir dir;
    if (!haveTool("zip")) GTEST_SKIP() << "zip not installed";
    dir.write("a.txt", bytes("hello hello hello\n"));
    ASSERT_TRUE(dir.run("zip -q -X inner.zip a.txt"));
    // The archive follows a 12000-byte image whose string 1 names 12000, so its own offsets count
    // from 12000 until zip -A rewrites them.
    Bytes sfx = concat(peWithStrings({u"", u"12000"}, 12000), dir.read("inner.zip"));
    dir.write("sfx.exe", sfx);
    dir.write("adjusted.exe", sfx);
    ASSERT_TRUE(dir.run("zip -q -A adjusted.exe"));
    // The string names the archive; the end record confirms it, and when the archive's offsets
    // count from the file's start (adjusted by zip -A) the end record's start of 0 wins.
    Detection d = DetectArchiveType(dir.file("sfx.exe"));
    EXPECT_EQ(d.type, atZipExe);
    EXPECT_EQ(d.startOffset, 12000);
    d = DetectArchiveType(dir.file("adjusted.exe"));
    EXPECT_EQ(d.type, atZipExe);
    EXPECT_EQ(d.startOffset, 0);
}

// Embedded Cabinets, whether found by the scan or named by a string resource, are atCabExe for the
// engine and atUnsupported for the probe; plain Cabinets and ZIP set signatures give the same type
// in both modes.
TEST(Detect, ProbeDifferences) {
    const size_t block = 32768;
    // The page count is cleared so the DOS-image test stays quiet, leaving the scan from 17000 to
    // reach the header at 20000.
    Bytes cabInProgram = mzStub(2 * block);
    putLe32(cabInProgram, 2, 0);
    put(cabInProgram, 20000, std::string("MSCF\0\0\0\0", 8));
    Bytes cabFromResource = peWithStrings({u"", u"9000"}, 12000);
    put(cabFromResource, 9000, std::string("MSCF\0\0\0\0", 8));
    struct ModeCase {
        const char* label;
        Bytes data;
        TArcType engine, probe;
    };
    const std::vector<ModeCase> cases = {
        {"Cabinet found by the scan", cabInProgram, atCabExe, atUnsupported},
        {"Cabinet named by a string resource", cabFromResource, atCabExe, atUnsupported},
        {"central header", sig({'P', 'K', 1, 2}), atZipMV, atZipMV},
        {"split marker", sig({'P', 'L', 7, 8}), atZipMV, atZipMV},
        {"plain Cabinet", sig({'M', 'S', 'C', 'F'}), atCab, atCab},
    };
    TempDir dir;
    for (const ModeCase& c : cases) {
        std::string path = dir.write("x.exe", c.data);
        EXPECT_EQ(int(DetectArchiveType(path, DetectMode::Engine).type), int(c.engine)) << c.label;
        EXPECT_EQ(int(DetectArchiveType(path, DetectMode::Probe).type), int(c.probe)) << c.label;
    }
}

// A missing file, a folder, a character device and a FIFO all give atNA. The reader accepts only
// regular files and opens with O_NONBLOCK, so the FIFO cannot hold up the open.
TEST(Detect, FilesThatCannotBeExamined) {
    TempDir dir;
    EXPECT_EQ(DetectArchiveType(dir.file("missing.zip")).type, atNA);
    EXPECT_EQ(DetectArchiveType(dir.path()).type, atNA);
    EXPECT_EQ(DetectArchiveType("/dev/zero").type, atNA);
    ASSERT_TRUE(dir.run("mkfifo pipe.zip"));
    EXPECT_EQ(DetectArchiveType(dir.file("pipe.zip")).type, atNA);  // must not block
}

// Only the word before the first blank counts, in any letter case: PKBACK#001 has no blank, so its
// word is wrong, and a leading blank makes the word empty.
TEST(Detect, SpannedDiskLabels) {
    const struct {
        const char* label;
        bool spanned;
    } cases[] = {{"PKBACK# 001", true}, {"pkback#", true}, {"PKBACK#", true},
                 {"PKBACK#001", false}, {"PKBACK", false}, {"", false}, {" PKBACK#", false}};
    for (const auto& c : cases) EXPECT_EQ(detect::IsSpannedDiskLabel(c.label), c.spanned) << c.label;
    TempDir dir;
    // A file in the temporary folder is not on a removable disk.
    EXPECT_EQ(detect::SpannedSetType(dir.write("a.z01", filler(10))), atZipMV);
    // A missing path fails stat and gives atNA rather than atZipMV.
    EXPECT_EQ(detect::SpannedSetType(dir.file("missing")), atNA);
}
