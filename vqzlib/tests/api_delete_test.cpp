// Deleting entries and testing an archive: what remains byte for byte, the events and their
// figures, cancelling, and the per-entry report of the test.
#include "vqz_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vqztest;

namespace {

const std::vector<Bytes>& sampleEntries() {
    static const std::vector<Bytes> entries = {
        build::folder("docs"),
        build::file({.name = "docs\\a.txt", .data = "docs a"}),
        build::file({.name = "docsfile.txt", .data = Bytes(600000, 'p'), .method = 5, .level = 2, .originalSize = 900000}),
        build::file({.name = "b.txt", .data = "b", .comment = "note"}),
    };
    return entries;
}

int32_t remove(const std::string& archive, const std::vector<std::string>& patterns) {
    Names names(patterns);
    return VqzDeleteFiles(archive.c_str(), names.get(), Recorder::callback, 4);
}

}  // namespace

// Deleting "docs" is expected to take the folder and its child but leave docsfile.txt, whose name
// only begins with the same letters; the rest must match a freshly built archive with the same
// comment.
TEST(Delete, KeepsTheOtherEntriesByteForByte) {
    TempDir dir;
    const auto& e = sampleEntries();
    writeFile(dir / "d.vqz", build::archive(e, "comment stays"));
    Recorder rec;
    ASSERT_EQ(remove(dir / "d.vqz", {"docs"}), 0);
    EXPECT_EQ(readFile(dir / "d.vqz"), build::archive({e[2], e[3]}, "comment stays"));

    // Events: start, one progress per 512 KiB piece of each kept entry, the final blank one, done.
    std::vector<int32_t> kinds;
    // Only the event kinds are collected here, so the order of events is checked apart from their
    // figures.
    for (const Event& ev : rec.events) kinds.push_back(ev.event);
    EXPECT_EQ(kinds, (std::vector<int32_t>{evDeleteStart, evDeleteProgress, evDeleteProgress, evDeleteProgress,
                                           evDeleteProgress, evDeleteDone}));
    const auto progress = rec.of(evDeleteProgress);
    // The removed folder and file are counted by their whole built lengths, not by their data
    // alone.
    const int64_t docsLength = static_cast<int64_t>(e[0].size() + e[1].size());
    const int64_t bigLength = static_cast<int64_t>(e[2].size());
    // packedTotal adds the data sizes of the three files: 6 for "docs a", 600000 for the large
    // entry, 1 for "b"; the folder contributes nothing.
    const int64_t packedTotal = 6 + 600000 + 1;
    EXPECT_EQ(progress[0].name, "docsfile.txt");
    // The first piece is 524288 bytes of an entry longer than 600000 bytes, so integer division
    // gives at most 87 here.
    EXPECT_EQ(progress[0].valueA, static_cast<intptr_t>(524288 * 100 / bigLength));
    // valueB is rounded, unlike valueA, and counts the removed entries' lengths plus the first
    // piece against packedTotal.
    EXPECT_EQ(progress[0].valueB, static_cast<intptr_t>(std::lround((docsLength + 524288) * 100.0 / packedTotal)));
    // The second piece carries the remaining 75712 of the 600000 data bytes, so the entry reaches
    // 100.
    EXPECT_EQ(progress[1].valueA, 100);
    EXPECT_EQ(progress[2].name, "b.txt");
    EXPECT_EQ(progress[3].name, " ");
    EXPECT_EQ(progress[3].valueA, 100);
    EXPECT_EQ(progress[3].valueB, 100);
    // The user value 4 passed by remove comes back unchanged in each event.
    EXPECT_EQ(progress[3].user, 4);

    // Removing everything still keeps the archive comment.
    ASSERT_EQ(remove(dir / "d.vqz", {"*.*"}), 0);
    EXPECT_EQ(readFile(dir / "d.vqz"), build::archive({}, "comment stays"));
}

TEST(Delete, ZeroToTheLastProgressKeepsTheArchive) {
    TempDir dir;
    const Bytes original = build::archive(sampleEntries());
    writeFile(dir / "d.vqz", original);
    Recorder rec;
    // rcStop is answered only to the final blank progress event, after every piece has been
    // copied.
    rec.reply = [](ProgressInfo&, const Event& e) { return e.event == evDeleteProgress && e.name == " " ? rcStop : rcContinue; };
    // Stopping at that point is expected to return 0, leave the file as it was, still send one
    // done event and leave no other file in the folder.
    EXPECT_EQ(remove(dir / "d.vqz", {"b.txt"}), 0);
    EXPECT_EQ(readFile(dir / "d.vqz"), original);
    EXPECT_EQ(rec.of(evDeleteDone).size(), 1u);
    for (const auto& f : fs::directory_iterator(dir.path())) EXPECT_EQ(f.path().filename(), "d.vqz");

    writeFile(dir / "bad.vqz", original.substr(0, original.size() - 7));
    // Cutting the last 7 bytes makes the archive unreadable, which is reported as 3.
    EXPECT_EQ(remove(dir / "bad.vqz", {"b.txt"}), 3);
}

TEST(Delete, BytesAfterTheEndBlockAreDamageThatIsNotRewritten) {
    TempDir dir;
    const Bytes damaged = build::archive(sampleEntries()) + "trailing garbage \x22\x22\x22";
    writeFile(dir / "t.vqz", damaged);
    // The extra bytes make deletion fail with 3 before anything is written, so the file stays byte
    // for byte as damaged.
    EXPECT_EQ(remove(dir / "t.vqz", {"b.txt"}), 3);
    EXPECT_EQ(readFile(dir / "t.vqz"), damaged);
}

TEST(TestArchive, ReportsEveryEntryAndTheLastFailure) {
    TempDir dir;
    std::vector<Bytes> entries = {build::folder("d"), build::file({.name = "d\\1.txt", .data = "one"}),
                                  build::file({.name = "d\\2.txt", .data = "two"}),
                                  build::file({.name = "d\\3.txt", .data = "three"}),
                                  build::file({.name = "d\\4.txt", .data = "four"})};
    // entries[3] is d\\3.txt; the offset 34 + 7 passes the 34 bytes counted per entry and the
    // seven characters of its name.
    entries[3][34 + 7] ^= 0x01;  // the third file's data no longer matches its CRC-32
    const Bytes archive = build::archive(entries);
    writeFile(dir / "t.vqz", archive);
    Recorder rec;
    // One bad entry makes the whole test return 6; the user value 6 is echoed in every item.
    EXPECT_EQ(VqzTestFiles((dir / "t.vqz").c_str(), Recorder::callback, 6), 6);
    const auto items = rec.of(evTestItem);
    ASSERT_EQ(items.size(), 5u);
    std::vector<intptr_t> failed;
    // valueA is 1 only for the entry that failed; the folder also gets an item, which gives five
    // in all.
    for (const Event& e : items) failed.push_back(e.valueA);
    EXPECT_EQ(failed, (std::vector<intptr_t>{0, 0, 0, 1, 0}));
    EXPECT_EQ(items[3].name, "d\\3.txt");
    EXPECT_EQ(items[3].user, 6);
    // Bytes accounted: 22, then 34 + packed per file (names are not counted), out of the file size.
    const int64_t accounted = 22 + (34 + 3) + (34 + 3) + (34 + 5) + (34 + 4);
    // The sum is 22 + 37 + 37 + 39 + 38 = 173 bytes, taken as a rounded percentage of the whole
    // archive.
    EXPECT_EQ(items[4].valueB, static_cast<intptr_t>(std::lround(accounted * 100.0 / static_cast<double>(archive.size()))));

    writeFile(dir / "good.vqz", build::archive({sampleEntries()[0], sampleEntries()[1], sampleEntries()[3]}, "c"));
    // A null callback is accepted; a sound archive gives 0 and a file that does not exist gives 9.
    EXPECT_EQ(VqzTestFiles((dir / "good.vqz").c_str(), nullptr, 0), 0);
    EXPECT_EQ(VqzTestFiles((dir / "missing.vqz").c_str(), nullptr, 0), 9);
}
