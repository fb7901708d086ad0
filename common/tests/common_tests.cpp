// Check values of the checksums, DOS time round trips, name decoding and path confinement.
#include "common/crc.h"
#include "common/dos_time.h"
#include "common/freed_memory.h"
#include "common/safe_path.h"
#include "common/temp_file.h"
#include "common/text_encoding.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace fs = std::filesystem;
using namespace norvane;

// The expected values are the standard check values for the nine-byte input "123456789", and
// CRC-32 of no bytes is 0.
TEST(Checksums, CatalogueCheckValues) {
    EXPECT_EQ(crc16("123456789", 9), 0x44C2);
    EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0), 0u);
    // Feeding the same bytes in two pieces must give the one-shot value, so Crc16 carries its
    // running state from one update call to the next.
    Crc16 split;  // a header check continues over the name
    split.update("1234", 4);
    split.update("56789", 5);
    EXPECT_EQ(split.value(), 0x44C2);
}

TEST(DosTime, RoundTripsLocalTimeWithTwoSecondPrecision) {
    // DOS times are local time, so the test fixes TZ and calls tzset to get the same fields and
    // round trip on any machine.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // DOS time keeps seconds in two-second steps, so an odd second such as this one comes back one
    // second earlier.
    const time_t t = 1700000001;  // odd second rounds down
    const uint32_t dos = dosDateTimeFromUnix(t);
    EXPECT_EQ(unixFromDosDateTime(dos), t - 1);
    DosFields f;
    // splitDosDateTime returns false for fields that are not a real calendar date, as the two
    // cases below show.
    ASSERT_TRUE(splitDosDateTime(dos, &f));
    EXPECT_EQ(f.year, 2023);
    EXPECT_EQ(f.month, 11);
    EXPECT_EQ(f.day, 15);  // 06:13:20 in UTC+8
    EXPECT_EQ(f.hour, 6);
    EXPECT_FALSE(splitDosDateTime(0, nullptr));           // day 0
    EXPECT_FALSE(splitDosDateTime((30u << 16) | (2u << 21), nullptr));  // 30 February
    EXPECT_EQ(dosDateTimeFromUnix(0), 0x00210000u);       // before 1980: clamped to 1980-01-01
}

TEST(Names, Utf8IsKeptAndGbkIsDecoded) {
    EXPECT_TRUE(isValidUtf8("docs/\xE4\xB8\xAD\xE6\x96\x87.txt"));
    // These bytes are not valid UTF-8, so archiveNameToUtf8 takes its GBK fallback on them in the
    // next check.
    EXPECT_FALSE(isValidUtf8("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(archiveNameToUtf8("\xD6\xD0\xCE\xC4.txt"), "\xE4\xB8\xAD\xE6\x96\x87.txt");  // 中文 in GBK
    EXPECT_EQ(utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4");
    // An undecodable byte is replaced rather than failing the call, so the result is never empty
    // for non-empty input that iconv can handle.
    EXPECT_FALSE(gbkToUtf8("\xFF\xFF").empty());
}

TEST(Confinement, EntryNamesNeverLeaveTheDestination) {
    // Each pair is an entry name and the relative path it must become. Backslashes become slashes;
    // roots, drive letters, "." and ".." steps and doubled or trailing separators are dropped. A
    // name that reduces to nothing gives "", and a colon inside a later component is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"docs\\a.txt", "docs/a.txt"},     {"/etc/passwd", "etc/passwd"},
        {"C:\\Windows\\x.dll", "Windows/x.dll"}, {"..\\..\\evil", "evil"},
        {"a/../../b", "a/b"},              {"./a//b/", "a/b"},
        {"..", ""},                         {"c:", ""},
        {"x/c:/y", "x/c:/y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(confineEntryName(in), out) << in;
}

TEST(SafeDestination, NeverWritesThroughALink) {
    const fs::path root = fs::path(createTempFolder("", "nvtest"));
    const fs::path outside = fs::path(createTempFolder("", "nvout"));
    SafeDestination dest((root / "dest").string());
    ASSERT_TRUE(dest.ok());
    // The link is made after the destination was opened, so createFile must refuse it when it
    // walks the path, not only when it opens the destination.
    fs::create_directory_symlink(outside, root / "dest" / "link");
    EXPECT_LT(dest.createFile("link/x.txt", true), 0);  // a folder link is not followed
    fs::create_symlink(outside / "target", root / "dest" / "file");
    const int fd = dest.createFile("file", true);  // the link itself is replaced
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The target outside was never created, which shows the link was replaced and not followed.
    EXPECT_FALSE(fs::exists(outside / "target"));
    EXPECT_TRUE(fs::is_regular_file(root / "dest" / "file"));
    // makeFolders refuses to go through a regular file, and succeeds when it builds several new
    // levels at once.
    EXPECT_FALSE(dest.makeFolders("file/sub"));
    EXPECT_TRUE(dest.makeFolders("a/b/c"));
    EXPECT_TRUE(fs::is_directory(root / "dest" / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_empty(outside));
    // Called with false, createFile does not replace an existing file: it returns a negative value
    // and leaves errno at EEXIST.
    const int again = dest.createFile("file", false);
    EXPECT_LT(again, 0);
    EXPECT_EQ(errno, EEXIST);
    fs::remove_all(root);
    fs::remove_all(outside);
}

#ifdef __GLIBC__
// A large block a codec frees stays in the heap for the next file, until the job gives it back.
TEST(FreedMemory, LargeBlocksAreKeptForReuseUntilGivenBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    keepFreedMemoryForReuse();
    // 100 << 20 bytes is 100 MiB, large enough to stand for a codec's working block.
    constexpr size_t kBlock = size_t(100) << 20;
    {
        std::vector<char> block(kBlock, 1);
        // The check touches the last byte, so the block has really been used before it is freed.
        ASSERT_EQ(block[kBlock - 1], 1);
    }
    // fordblks counts free bytes the allocator still holds, so the freed block must still be
    // counted here and be gone after returnFreedMemory.
    EXPECT_GE(mallinfo2().fordblks, kBlock);
    returnFreedMemory();
    EXPECT_LT(mallinfo2().fordblks, kBlock);
}
#endif
