// Detection of archives written by real archivers in the test, and of ZIP archives reshaped the
// way self-extractors, padding, split sets and the protected-header form reshape them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/detect/detect.h"
#include "test_support.h"

using namespace norvane;
using namespace detect_test;

namespace {

class DetectTools : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"zip", "7z", "gzip", "tar", "gcab", "bsdtar"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " not installed";
        dir.write("a.txt", bytes("hello hello hello hello\n"));
        dir.write("b.txt", filler(3000));
        ASSERT_TRUE(dir.run("zip -q -X -0 stored.zip a.txt b.txt"));
    }

    Detection detect(const std::string& name, DetectMode mode = DetectMode::Engine) {
        return DetectArchiveType(dir.file(name), mode);
    }

    // stored.zip with every "PK" 01 02 / 03 04 / 05 06 signature rewritten.
    Bytes rewrittenZip(char second) {
        Bytes z = dir.read("stored.zip");
        for (size_t i = 0; i + 4 <= z.size(); ++i)
            if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] <= 6 && z[i + 3] == z[i + 2] + 1)
                z[i + 1] = static_cast<uint8_t>(second);
        return z;
    }

    TempDir dir;
};

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

size_t endRecordAt(const Bytes& z) {
    for (size_t i = z.size() - 22;; --i)
        if (std::memcmp(&z[i], "PK\x05\x06", 4) == 0 || i == 0) return i;
}

}  // namespace

TEST_F(DetectTools, ArchiversOutput) {
    ASSERT_TRUE(dir.run("zip -q -X plain.zip a.txt b.txt"));
    ASSERT_TRUE(dir.run("7z a -tzip -bd 7z.zip a.txt"));
    ASSERT_TRUE(dir.run("bsdtar --format zip -cf bsd.zip a.txt"));
    ASSERT_TRUE(dir.run("gzip -k a.txt"));
    ASSERT_TRUE(dir.run("tar -cf plain.tar a.txt b.txt"));
    ASSERT_TRUE(dir.run("tar -czf both.tar.gz a.txt b.txt"));
    ASSERT_TRUE(dir.run("tar -V 'Backup 1' -cf labelled.tar a.txt"));
    ASSERT_TRUE(dir.run("gcab -c -z cab.cab a.txt b.txt"));
    ASSERT_TRUE(dir.run("7z a -t7z -bd seven.7z a.txt b.txt"));
    const struct {
        const char* name;
        TArcType type;
        int64_t start;
    } cases[] = {
        {"plain.zip", atZip, 0},    {"7z.zip", atZip, 0},       {"bsd.zip", atZip, 0},
        {"a.txt.gz", atGZip, -1},   {"plain.tar", atTar, -1},   {"both.tar.gz", atGZip, -1},
        {"labelled.tar", atTar, -1}, {"cab.cab", atCab, -1},
        // 7z archives are not among the detected formats; the engine bids for them itself.
        {"seven.7z", atNA, -1},
    };
    for (const auto& c : cases) {
        Detection d = detect(c.name);
        EXPECT_EQ(int(d.type), int(c.type)) << c.name << ": " << ArchiveTypeName(d.type);
        EXPECT_EQ(d.startOffset, c.start) << c.name;
    }
    Bytes labelled = dir.read("labelled.tar");
    ASSERT_GT(labelled.size(), 512u);
    EXPECT_EQ(labelled[156], 'V');  // the label really is the first header
}

TEST_F(DetectTools, OnlyJarExtensionMakesJar) {
    Bytes z = dir.read("stored.zip");
    for (const char* name : {"x.jar", "X.JAR", "x.Jar"}) {
        dir.write(name, z);
        EXPECT_EQ(detect(name).type, atJar) << name;
    }
    for (const char* name : {"x.zip", "x.dat", "jar", "x.jar.zip"}) {
        dir.write(name, z);
        EXPECT_EQ(detect(name).type, atZip) << name;
    }
}

TEST_F(DetectTools, SelfExtractingZip) {
    Bytes z = dir.read("stored.zip");
    // A program stub, then the archive with offsets counted from the archive's own start.
    dir.write("sfx.exe", concat(mzStub(3000), z));
    Detection d = detect("sfx.exe");
    EXPECT_EQ(d.type, atZipExe);
    EXPECT_EQ(d.startOffset, 3000);
    EXPECT_EQ(d.zipEndRecordOffset, int64_t(3000 + endRecordAt(z)));
    // zip -A rewrites the offsets to count from the file's start: the end record then gives 0,
    // and the scan from 17000 finds the archive behind a large stub.
    dir.write("adjusted.exe", concat(mzStub(20000), z));
    ASSERT_TRUE(dir.run("zip -q -A adjusted.exe"));
    d = detect("adjusted.exe");
    EXPECT_EQ(d.type, atZipExe);
    EXPECT_EQ(d.startOffset, 0);
}

TEST_F(DetectTools, ZipBehindOtherData) {
    Bytes z = dir.read("stored.zip");
    const Bytes junk = filler(100);
    ASSERT_TRUE(dir.run("zip -q -X -fz z64.zip a.txt"));

    Bytes misplaced = concat(junk, z);
    putLe32(misplaced, 100 + endRecordAt(z) + 12, 7);  // directory size no longer fits
    Bytes spanned = concat(junk, z);
    putLe16(spanned, 100 + endRecordAt(z) + 4, 1);     // "number of this disk"
    Bytes protectedEnd = concat(junk, rewrittenZip('L'));

    const struct {
        const char* label;
        Bytes data;
        TArcType type;
        int64_t start;
    } cases[] = {
        {"junk then ZIP", concat(junk, z), atZip, 100},
        {"junk then zip64", concat(junk, dir.read("z64.zip")), atZip, 100},
        {"directory not where the record says: first local header", misplaced, atZip, 100},
        {"end record of a spanned set", spanned, atZipMV, 100},
        {"protected-header form", rewrittenZip('L'), atZip, 0},
        {"protected-header form behind junk", protectedEnd, atZip, 100},
    };
    for (const auto& c : cases) {
        std::string path = dir.write("x.zip", c.data);
        Detection d = DetectArchiveType(path);
        EXPECT_EQ(int(d.type), int(c.type)) << c.label << ": " << ArchiveTypeName(d.type);
        EXPECT_EQ(d.startOffset, c.start) << c.label;
    }
}

TEST_F(DetectTools, SplitSet) {
    dir.write("r.bin", filler(150000));
    ASSERT_TRUE(dir.run("zip -q -0 -s 64k split.zip r.bin"));
    // The first part starts with the split marker "PK" 07 08.
    EXPECT_EQ(detect("split.z01").type, atZipMV);
    EXPECT_EQ(detect("split.z01", DetectMode::Probe).type, atZipMV);
    // The last part holds the end record, which marks the set, but its directory lies at the
    // part's start, so the procedure reaches the scan, which finds no header: no archive.
    Detection last = detect("split.zip");
    EXPECT_TRUE(last.zipSpanned);
    EXPECT_EQ(last.type, atNA);
}
