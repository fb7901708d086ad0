// The container layout, checked against archives assembled in the test from the block tables:
// what we write matches them byte for byte, and what they hold is listed field by field.
#include "vqz_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace vqztest;

namespace {

// A DOS date-time that survives the conversion to local time and back (even seconds).
constexpr uint32_t kDos = (uint32_t{(2021 - 1980) << 9 | 7 << 5 | 14} << 16) | (13u << 11 | 45u << 5 | 10u);

// Unpacks each DOS field into struct tm: the year counts from 1980 but tm_year counts from 1900,
// so 80 is added; tm_mon is zero-based, so 1 is taken off; the seconds field holds half the
// seconds, so it is doubled. Both the access and the modification time are set. The ASSERT leaves
// only this helper, not the calling test.
void setDosTime(const std::string& path, uint32_t dos) {
    struct tm tm {};
    tm.tm_year = static_cast<int>((dos >> 25) + 80);
    tm.tm_mon = static_cast<int>(((dos >> 21) & 0x0F) - 1);
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
    // With -1, mktime works out daylight saving time itself; a fixed 0 could move a summer date by
    // an hour, and the stored date would then no longer equal kDos.
    tm.tm_isdst = -1;
    const utimbuf times{mktime(&tm), mktime(&tm)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

}  // namespace

// Both items fail, so the archive holds no entry. Only the oversized file raises evAddFailed: its
// name is the last path component, name2 is the full path and user is 0. The missing item passes
// without an event.
TEST(Layout, ArchiveOfOnlyFailingItemsIsMainHeaderAndEndBlock) {
    TempDir dir;
    // A sparse file of 2 GiB cannot be stored (sizes are 32-bit signed); a missing item is skipped.
    const std::string huge = dir / "huge.bin";
    writeFile(huge, "");
    // 0x80000000 is 2^31, one past the largest signed 32-bit size, so this is the smallest size
    // that cannot be stored.
    ASSERT_EQ(truncate(huge.c_str(), 0x80000000LL), 0);
    Recorder rec;
    Names items{huge, dir / "missing.txt"};
    // Level 0 and path mode 2, so names are stored relative to the parent of the given item.
    AddOptions o = addOptions(0, 2);
    ASSERT_EQ(VqzAddFiles((dir / "e.vqz").c_str(), items.get(), &o, Recorder::callback, 0), 0);

    const Bytes written = readFile(dir / "e.vqz");
    // 29 bytes are the 22-byte main header, which entries follow, plus the end block.
    EXPECT_EQ(written.size(), 29u);
    EXPECT_EQ(written, build::archive({}));
    ASSERT_EQ(rec.of(evAddFailed).size(), 1u);
    EXPECT_EQ(rec.of(evAddFailed)[0].name, "huge.bin");
    EXPECT_EQ(rec.of(evAddFailed)[0].name2, huge);
    EXPECT_EQ(rec.of(evAddFailed)[0].user, 0);
}

// Level 0 stores the bytes as they are. Folder entries have attributes 0x10, and every name uses
// backslashes. The read-only file gets 0x21, the archive bit plus the read-only bit. The other
// files keep the builder's default attributes.
TEST(Layout, StoredEntriesMatchTheTablesByteForByte) {
    TempDir dir;
    writeFile(dir / "docs/a.txt", "hello, archive");
    writeFile(dir / "docs/sub/empty.dat", "");
    writeFile(dir / "docs/sub/ro.bin", Bytes("\0\1\2\3", 4));
    // The times are set to kDos so that each header's date field can be compared with it exactly.
    for (const char* f : {"docs/a.txt", "docs/sub/empty.dat", "docs/sub/ro.bin"}) setDosTime(dir / f, kDos);
    // The mode is changed after the times are set; only the missing write bit is meant to become
    // the read-only attribute.
    ASSERT_EQ(chmod((dir / "docs/sub/ro.bin").c_str(), 0444), 0);

    Names items{dir / "docs"};
    AddOptions o = addOptions(0, 2);
    // A null callback is accepted; the add runs without events.
    ASSERT_EQ(VqzAddFiles((dir / "t.vqz").c_str(), items.get(), &o, nullptr, 0), 0);

    const Bytes expected = build::archive({
        build::folder("docs", 0x10),
        build::file({.name = "docs\\a.txt", .data = "hello, archive", .dateTime = kDos}),
        build::folder("docs\\sub", 0x10),
        build::file({.name = "docs\\sub\\empty.dat", .data = "", .dateTime = kDos}),
        build::file({.name = "docs\\sub\\ro.bin", .data = Bytes("\0\1\2\3", 4), .dateTime = kDos, .attributes = 0x21}),
    });
    EXPECT_EQ(readFile(dir / "t.vqz"), expected);
}

TEST(Layout, ListingReportsEveryFieldOfAHandMadeArchive) {
    TempDir dir;
    const Bytes fileA = build::file({.name = "docs\\a.txt", .data = Bytes(40, 'x'), .method = 2, .level = 3,
                                     .originalSize = 100, .attributes = 0x21});
    const Bytes folder = build::folder("docs", 0x10, "folder note");
    const Bytes fileB = build::file({.name = "b.bin", .data = "12345", .method = 5, .level = 0, .originalSize = 5,
                                     .comment = "entry note"});
    writeFile(dir / "h.vqz", build::archive({folder, fileA, fileB}, "archive comment"));

    const Listing l = listArchive(dir / "h.vqz");
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.items.size(), 3u);
    // The first entry starts after the 22-byte main header and the archive comment block: a
    // 12-byte block header plus the 15 characters of "archive comment", so at 49.
    const size_t first = 22 + 12 + 15;
    const ArcFileItem& d = l.items[0];
    EXPECT_STREQ(d.name, "docs");
    EXPECT_EQ(d.kind, 'd');
    EXPECT_EQ(d.headerOffset, static_cast<int32_t>(first));
    // A 12-byte block header plus the 11 characters of "folder note".
    EXPECT_EQ(d.commentLength, 12 + 11);
    // The 13-byte folder header, the 4-byte name "docs" and the 23-byte comment block make 40.
    EXPECT_EQ(d.entryLength, 13 + 4 + 12 + 11);
    EXPECT_EQ(d.attributes, 0x10u);
    // A folder carries no size, time, CRC or codec fields; all of them are expected to be zero,
    // checked as one sum.
    EXPECT_EQ(d.packedSize + d.originalSize + d.dateTime + d.crc + d.level + d.method + d.mark5 + d.mark7, 0u);

    const ArcFileItem& a = l.items[1];
    EXPECT_STREQ(a.name, "docs\\a.txt");
    EXPECT_EQ(a.kind, 'f');
    EXPECT_EQ(a.headerOffset, static_cast<int32_t>(first + folder.size()));
    // The 34-byte file header, the 10-character name (the escaped backslash is one byte) and 40
    // data bytes make 84.
    EXPECT_EQ(a.entryLength, 34 + 10 + 40);
    EXPECT_EQ(a.commentLength, 0);
    EXPECT_EQ(a.packedSize, 40);
    EXPECT_EQ(a.originalSize, 100);
    // The CRC is read from the builder's own bytes, at offset 16 of the entry.
    EXPECT_EQ(a.crc, le32(fileA, 16));
    EXPECT_EQ(a.nameLength, 10);
    EXPECT_EQ(a.method, 2);
    EXPECT_EQ(a.level, 3);
    EXPECT_EQ(a.mark5, 2);
    EXPECT_EQ(a.mark7, 3);
    EXPECT_EQ(a.attributes, 0x21u);
    EXPECT_EQ(a.dateTime, 0x5A8B6C21u);
    EXPECT_EQ(a.reserved, 0u);
    EXPECT_EQ(a.reservedFlag, 0);

    const ArcFileItem& b = l.items[2];
    // A 12-byte block header plus the 10 characters of "entry note".
    EXPECT_EQ(b.commentLength, 12 + 10);
    // The 34-byte header, the 5-byte name, the 22-byte comment and 5 data bytes make 66.
    EXPECT_EQ(b.entryLength, 34 + 5 + 22 + 5);

    // The folder is not counted. Packed 40+5=45, original 100+5=105, and 45*100/105 = 42.857,
    // which rounds to 43.
    EXPECT_EQ(l.info.packedTotal, 45);
    EXPECT_EQ(l.info.originalTotal, 105);
    EXPECT_EQ(l.info.fileCount, 2);
    EXPECT_EQ(l.info.ratio, 43);  // 42.857...
    EXPECT_EQ(l.info.mark7, 3);
    EXPECT_EQ(l.comment, "archive comment");
}

// Level 1 marks each entry as compressed. A zero original size gives 0 instead of a division.
TEST(Layout, RatioRoundsHalvesToEven) {
    // packed * 100 / original: 12.5 -> 12, 13.5 -> 14, 0 original -> 0.
    const struct {
        uint32_t packed, original;
        int32_t ratio;
    } cases[] = {{1, 8, 12}, {27, 200, 14}, {5, 0, 0}, {3, 3, 100}};
    for (const auto& c : cases) {
        TempDir dir;
        writeFile(dir / "r.vqz", build::archive({build::file({.name = "f", .data = Bytes(c.packed, 'p'),
                                                               .level = 1, .originalSize = c.original})}));
        const Listing l = listArchive(dir / "r.vqz");
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.info.ratio, c.ratio) << c.packed << "/" << c.original;
    }
}

// Each successful call appends to the list and to info, so two calls give every entry twice. A
// failing call returns -1 for a file that is not an archive and -2 for a missing one, and changes
// neither count nor tail.
TEST(Layout, ListingAppendsAndLeavesTheListAloneOnFailure) {
    TempDir dir;
    writeFile(dir / "a.vqz", build::archive({build::file({.name = "x", .data = "1"}), build::folder("d")}));
    writeFile(dir / "bad.vqz", "not an archive at all, but long enough to hold a header");
    ArcFileList list;
    ArcInfo info{};
    VqzInitArcFileList(&list);
    ASSERT_EQ(VqzListAllFiles((dir / "a.vqz").c_str(), &list, &info, 0), 0);
    ASSERT_EQ(VqzListAllFiles((dir / "a.vqz").c_str(), &list, &info, 0), 0);
    EXPECT_EQ(list.count, 4);  // every entry twice
    ArcFileItem* const tail = list.tail;
    EXPECT_EQ(VqzListAllFiles((dir / "bad.vqz").c_str(), &list, &info, 0), -1);
    EXPECT_EQ(VqzListAllFiles((dir / "missing.vqz").c_str(), &list, &info, 0), -2);
    EXPECT_EQ(list.count, 4);
    // The record is packed, so its pointers are unaligned: compared by value, never by reference.
    EXPECT_EQ(static_cast<ArcFileItem*>(list.tail), tail);
    int walked = 0;
    // Walking the next links confirms that the chain agrees with count.
    for (ArcFileItem* i = list.head; i; i = i->next) ++walked;
    EXPECT_EQ(walked, 4);
    // VqzDoneArcFileList releases the items and leaves count at 0 and head null.
    VqzDoneArcFileList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(static_cast<ArcFileItem*>(list.head), nullptr);
}

TEST(Layout, CommentSetAndRemovedByteExact) {
    TempDir dir;
    const std::string path = dir / "c.vqz";
    const std::vector<Bytes> entries = {build::folder("d"), build::file({.name = "d\\f.txt", .data = "data"})};
    const Bytes plain = build::archive(entries);
    writeFile(path, plain);

    ASSERT_EQ(VqzAddArchiveComment(path.c_str(), "first words", 0), 0);
    EXPECT_EQ(readFile(path), build::archive(entries, "first words"));
    // The comment block adds its 12-byte header plus the 11 characters of "first words".
    EXPECT_EQ(readFile(path).size(), plain.size() + 12 + 11);
    EXPECT_EQ(listArchive(path).comment, "first words");

    // Replacing a comment gives the same bytes as writing the new comment into a plain archive.
    ASSERT_EQ(VqzAddArchiveComment(path.c_str(), "replaced", 0), 0);
    EXPECT_EQ(readFile(path), build::archive(entries, "replaced"));

    // An empty comment removes the block, so the file is back to exactly the plain bytes.
    ASSERT_EQ(VqzAddArchiveComment(path.c_str(), "", 0), 0);
    EXPECT_EQ(readFile(path), plain);
    const Listing l = listArchive(path);
    EXPECT_EQ(l.info.comment, nullptr);

    // A null comment on an archive without one succeeds and changes nothing.
    ASSERT_EQ(VqzAddArchiveComment(path.c_str(), nullptr, 0), 0);  // nothing to remove
    EXPECT_EQ(readFile(path), plain);
}

TEST(Layout, CommentRefusals) {
    TempDir dir;
    const std::string path = dir / "c.vqz";
    const Bytes plain = build::archive({build::file({.name = "f", .data = "x"})});
    writeFile(path, plain);

    // An empty or null archive path is refused before any file is touched.
    EXPECT_EQ(VqzAddArchiveComment("", "text", 0), -1);
    EXPECT_EQ(VqzAddArchiveComment(nullptr, "text", 0), -1);
    // The longest comment fits the block's 16-bit size; one byte more is refused, not shortened.
    const std::string longest(65523, 'c');
    EXPECT_EQ(VqzAddArchiveComment(path.c_str(), (longest + "c").c_str(), 0), -1);
    EXPECT_EQ(readFile(path), plain);
    ASSERT_EQ(VqzAddArchiveComment(path.c_str(), longest.c_str(), 0), 0);
    EXPECT_EQ(readFile(path), build::archive({build::file({.name = "f", .data = "x"})}, longest));
    // The comment block follows the 22-byte main header, and its size field sits at offset 5
    // within the block.
    EXPECT_EQ(le16(readFile(path), 22 + 5), 65535);

    // A file that is not a Vqz archive is not touched, and the call says so.
    const Bytes other = "plain text that merely sits where an archive was expected";
    writeFile(dir / "other.txt", other);
    EXPECT_EQ(VqzAddArchiveComment((dir / "other.txt").c_str(), "text", 0), -1);
    EXPECT_EQ(readFile(dir / "other.txt"), other);
    EXPECT_EQ(VqzAddArchiveComment((dir / "missing.vqz").c_str(), "text", 0), -1);
    // A missing archive is not created by a comment call.
    EXPECT_FALSE(fs::exists(dir / "missing.vqz"));
    // Temporary files begin with "VQZ"; rfind with position 0 tests only that prefix, so none may
    // be left behind.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename().string().rfind("VQZ", 0), std::string::npos);
}
