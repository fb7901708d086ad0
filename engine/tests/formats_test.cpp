// The formats read through libarchive and our own text decoders, against archives the real tools
// make in the test: GNU tar and bsdtar (ustar, pax, GNU, compressed), gcab, 7z, ISO 9660, cpio,
// xar, gzip, and UU/XX/Base64 text. Each must list with the right type and extract the same bytes.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include <filesystem>
#include <sys/stat.h>
#include <zlib.h>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

class Formats : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bin;
        for (int i = 0; i < 50000; ++i) bin += static_cast<char>((i * 2654435761u) >> 11);
        WriteFile(src / "dir/a.txt", std::string(3000, 'a') + "end\n");
        WriteFile(src / "dir/sub/b.bin", bin);
        WriteFile(src / "c.txt", "third file\n");
        ::chmod((src / "c.txt").c_str(), 0755);
    }
    // Extracts with the given extractor and compares with the source tree.
    void ExpectRoundTrip(TUnBase& extractor, const std::string& archive, TArcType type) {
        const Listing l = List(archive);
        EXPECT_EQ(l.type, type) << archive;
        EXPECT_TRUE(l.errors.empty()) << archive;
        EXPECT_GE(IndexOf(l, "dir/sub/b.bin"), 0) << archive;
        TempDir out;
        const Extraction x = RunExtractor(extractor, archive, out.path());
        EXPECT_TRUE(x.errors.empty()) << archive << ": " << (x.errors.empty() ? "" : x.errors[0].extended);
        EXPECT_EQ(x.count, 3) << archive;
        EXPECT_EQ(HashTree(out.path()), HashTree(src.path())) << archive;
    }
    TempDir src, work;
};

TEST_F(Formats, TarInEveryDialectAndCompression) {
    if (!HaveTool("tar") || !HaveTool("bsdtar")) GTEST_SKIP();
    struct Maker {
        const char* command;
        const char* name;
        TArcType type;
    };
    const Maker makers[] = {
        {"tar --format=gnu -cf", "gnu.tar", atTar},
        {"tar --format=ustar -cf", "ustar.tar", atTar},
        {"tar --format=pax -cf", "pax.tar", atTar},
        {"bsdtar --format pax -cf", "bsd.tar", atTar},
        {"tar -cjf", "t.tar.bz2", atTarBZip2},
        {"tar -cJf", "t.tar.xz", atTarXz},
        {"bsdtar --zstd -cf", "t.tar.zst", atTarZstd},
    };
    for (const Maker& m : makers) {
        const std::string archive = work / m.name;
        ASSERT_TRUE(Shell("cd " + src.path() + " && " + m.command + " " + archive + " dir c.txt")) << m.command;
        TUnTar untar;
        ExpectRoundTrip(untar, archive, m.type);
    }
    // Unix permissions come back (the umask applies, as for any new file).
    TUnTar untar;
    TempDir out;
    RunExtractor(untar, work / "gnu.tar", out.path());
    struct stat st {};
    ASSERT_EQ(::stat((out / "c.txt").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(Formats, CabinetFromGcab) {
    if (!HaveTool("gcab")) GTEST_SKIP();
    for (const char* flags : {"-c", "-cz"}) {
        const std::string archive = work / (std::string("t") + flags + ".cab");
        ASSERT_TRUE(Shell("cd " + src.path() + " && gcab " + flags + " " + archive + " dir/a.txt dir/sub/b.bin c.txt"));
        TUnCab uncab;
        ExpectRoundTrip(uncab, archive, atCab);
    }
}

TEST_F(Formats, EngineOnlyFormatsAreFoundByLibarchive) {
    if (!HaveTool("7z") || !HaveTool("bsdtar")) GTEST_SKIP();
    struct Maker {
        const char* command;
        const char* name;
        TArcType type;
    };
    const Maker makers[] = {
        {"7z a -bd -t7z", "t.7z", at7z},
        {"bsdtar --format iso9660 -cf", "t.iso", atIso},
        {"bsdtar --format cpio -cf", "t.cpio", atCpio},
        {"bsdtar --format xar -cf", "t.xar", atXar},
    };
    for (const Maker& m : makers) {
        const std::string archive = work / m.name;
        ASSERT_TRUE(Shell("cd " + src.path() + " && " + m.command + " " + archive + " dir c.txt")) << m.command;
        TUnArchive extractor;
        ExpectRoundTrip(extractor, archive, m.type);
    }
    EXPECT_STRNE(ArchiveTypeName(at7z), "");
}

TEST_F(Formats, GzipKeepsItsStoredNameAndChecksAllMembers) {
    if (!HaveTool("gzip")) GTEST_SKIP();
    ASSERT_TRUE(Shell("cd " + src.path() + " && gzip -k -N dir/a.txt && mv dir/a.txt.gz " + work.path() + "/renamed.gz"));
    const Listing l = List(work / "renamed.gz");
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].FileName, "a.txt");  // from the header, not the archive's name
    EXPECT_EQ(l.entries[0].UnpackedSize, 3004u);
    EXPECT_LT(l.entries[0].PackedSize, 100u);

    // Two members decode as one file; a damaged trailer fails the check.
    WriteFile(work / "two.gz", ReadFile(work / "renamed.gz") + ReadFile(work / "renamed.gz"));
    TUnGZip ungz;
    TempDir out;
    EXPECT_EQ(RunExtractor(ungz, work / "two.gz", out.path()).count, 1);
    EXPECT_EQ(ReadFile(out / "a.txt"), ReadFile(src / "dir/a.txt") + ReadFile(src / "dir/a.txt"));
    std::string bad = ReadFile(work / "renamed.gz");
    bad[bad.size() - 6] ^= 0x55;  // inside the stored CRC
    WriteFile(work / "bad.gz", bad);
    TZipCheck check;
    const Extraction x = RunExtractor(check, work / "bad.gz", "");
    ASSERT_EQ(x.crcPass.size(), 1u);
    EXPECT_FALSE(x.crcPass.begin()->second);
}

// One gzip member of data, named name, with a comment of commentLength bytes that lets a test
// place the member's end at any offset.
std::string GzipMember(const std::string& data, const std::string& name, size_t commentLength = 0) {
    std::string out = {'\x1f', '\x8b', 8, static_cast<char>(0x08 | (commentLength ? 0x10 : 0)), 0, 0, 0, 0, 0, 3};
    out += name + '\0';
    if (commentLength) out += std::string(commentLength - 1, 'c') + '\0';
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string raw(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = static_cast<uInt>(raw.size());
    deflate(&z, Z_FINISH);
    raw.resize(raw.size() - z.avail_out);
    deflateEnd(&z);
    out += raw;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    for (uint32_t v : {crc, static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

// A member that ends anywhere in the reader's buffers (the last byte of one, the first of the
// next, a lone 1F at the end of one) is followed by the next member, never dropped with it.
// After the last member only zeros may follow; other bytes hide whatever they replaced.
TEST_F(Formats, GzipMembersAreFoundAtEveryOffsetAroundEachBufferSize) {
    const std::string first = "first member\n", second = "second member\n";
    const size_t bare = GzipMember(first, "m.txt", 2).size() - 2;
    for (size_t boundary : {size_t{64} << 10, size_t{128} << 10, size_t{256} << 10, size_t{512} << 10}) {
        for (size_t end = boundary - 3; end <= boundary + 3; ++end) {
            WriteFile(work / "m.gz", GzipMember(first, "m.txt", end - bare) + GzipMember(second, "x"));
            ASSERT_EQ(ReadFile(work / "m.gz").find(GzipMember(second, "x")), end);
            TUnGZip ungz;
            TempDir out;
            const Extraction x = RunExtractor(ungz, work / "m.gz", out.path());
            EXPECT_TRUE(x.errors.empty() && ReadFile(out / "m.txt") == first + second) << "member ends at " << end;
        }
    }
    const std::string member = GzipMember(first, "m.txt");
    struct Tail {
        std::string bytes;
        bool damaged;
    };
    for (const Tail& t : {Tail{std::string(700, '\0'), false}, Tail{"\x1f", true}, Tail{std::string(600, '\0') + "x", true},
                          Tail{"\x1f\x8c" + member.substr(2), true}}) {
        WriteFile(work / "t.gz", member + t.bytes);
        TZipCheck check;
        const Extraction x = RunExtractor(check, work / "t.gz", "");
        EXPECT_EQ(!x.errors.empty(), t.damaged) << t.bytes.size() << " bytes after the member";
    }
}

TEST_F(Formats, UuXxAndBase64BlocksAreEntries) {
    const std::string bin = ReadFile(src / "dir/sub/b.bin");
    const std::string text = "mail header\n\n" + EncodeUu(bin, "b.bin", false) + "between\n" +
                             EncodeUu("hello", "x.txt", true) + "begin-base64 600 y.txt\naGVsbG8gYmFzZTY0\n====\n";
    WriteFile(work / "mail.uue", text);
    const Listing l = List(work / "mail.uue");
    EXPECT_EQ(l.type, atUUE);
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].UnpackedSize, bin.size());
    EXPECT_EQ(l.entries[1].MethodName, "XXencode");
    TUUDecode decoder;
    TempDir out;
    const Extraction x = RunExtractor(decoder, work / "mail.uue", out.path());
    EXPECT_EQ(x.count, 3);
    EXPECT_EQ(ReadFile(out / "b.bin"), bin);
    EXPECT_EQ(ReadFile(out / "x.txt"), "hello");
    EXPECT_EQ(ReadFile(out / "y.txt"), "hello base64");

    // A line with a character outside the alphabet fails that entry and only that one; the
    // listing names it too.
    std::string broken = text;
    broken[broken.find("\nM") + 5] = '~';
    WriteFile(work / "broken.uue", broken);
    TUUDecode again;
    TempDir out2;
    const Extraction y = RunExtractor(again, work / "broken.uue", out2.path());
    EXPECT_EQ(y.count, 2);
    ASSERT_FALSE(y.errors.empty());
    for (const ErrorEvent& e : y.errors) EXPECT_NE((e.fileName + e.extended).find("b.bin"), std::string::npos);
    EXPECT_FALSE(fs::exists(out2 / "b.bin"));
    const Listing listed = List(work / "broken.uue");
    ASSERT_EQ(listed.errors.size(), 1u);
    EXPECT_NE(listed.errors[0].extended.find("b.bin"), std::string::npos);
}

// Each encoding is told from the block's first data line; a short XX line whose length character
// is also a UU one ('M' is 24 bytes in XX, 45 in UU) and a block of zero bytes ('+' lines) must
// not be taken for UU. Every length of one line and a few of two, with zeros and other bytes.
TEST_F(Formats, UuAndXxBlocksOfEveryShortLengthDecode) {
    for (bool xx : {false, true}) {
        for (size_t n = 0; n <= 95; ++n) {
            for (char fill : {'\0', 'Q'}) {
                std::string data(n, fill);
                for (size_t i = 0; fill && i < n; i += 7) data[i] = static_cast<char>(i * 37);
                WriteFile(work / "one.uue", EncodeUu(data, "f.bin", xx));
                TUUDecode decoder;
                TempDir out;
                const Extraction x = RunExtractor(decoder, work / "one.uue", out.path());
                EXPECT_TRUE(x.errors.empty() && x.count == 1 && ReadFile(out / "f.bin") == data)
                    << (xx ? "XX" : "UU") << " " << n << " bytes of " << (fill ? "text" : "zeros");
            }
        }
    }
}

}  // namespace
}  // namespace norvane::test
