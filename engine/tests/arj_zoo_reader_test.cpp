// The ARJ and ZOO readers beyond what the public samples show: garbled entries tried with each
// password until one checks out (none: a clean refusal), a volume that is missing asked for
// through OnNextVolume, the archive comment and file comments of hand-made ARJ headers, a ZOO
// directory chain that loops (damage, not a hang) and deleted ZOO entries passed over.
#include <gtest/gtest.h>

#include "common/byte_order.h"
#include "common/crc.h"
#include "engine/formats/registry.h"
#include "engine/model/error_codes.h"
#include "engine_test_support.h"

#include <cstdlib>
#include <filesystem>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& rel) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    return root && fs::exists(std::string(root) + "/" + rel) ? std::string(root) + "/" + rel : std::string();
}

bool hasError(const Extraction& x, int code) {
    for (const ErrorEvent& e : x.errors)
        if (e.code == code) return true;
    return false;
}

// One ARJ basic header (with its CRC-32 and no extended headers) for a stored entry, or the
// main header when fileType is 2.
std::string arjHeader(uint8_t fileType, const std::string& name, const std::string& comment, const std::string& data) {
    std::string b(30, '\0');
    b[0] = 30;  // first header size
    b[1] = 11;
    b[2] = 1;
    b[6] = static_cast<char>(fileType);
    storeLe32(reinterpret_cast<uint8_t*>(&b[8]), 0x5A8C6000);  // 2025-04-12
    storeLe32(reinterpret_cast<uint8_t*>(&b[12]), static_cast<uint32_t>(data.size()));
    storeLe32(reinterpret_cast<uint8_t*>(&b[16]), static_cast<uint32_t>(data.size()));
    storeLe32(reinterpret_cast<uint8_t*>(&b[20]), crc32(data.data(), data.size()));
    b += name + '\0' + comment + '\0';
    std::string h = "\x60\xEA";
    appendLe16(h, static_cast<uint16_t>(b.size()));
    h += b;
    appendLe32(h, crc32(b.data(), b.size()));
    appendLe16(h, 0);  // no extended header
    return h + data;
}

// A ZOO archive of stored entries: each {name, data, deleted}; `loop` makes the last entry's
// successor the first entry again.
struct ZooItem {
    std::string name, data;
    bool deleted = false;
};
std::string zooArchive(const std::vector<ZooItem>& items, bool loop) {
    std::string a = std::string("ZOO 2.10 Archive.\x1a", 18) + std::string(2, '\0');
    appendLe32(a, 0xFDC4A7DC);
    appendLe32(a, 34);
    appendLe32(a, static_cast<uint32_t>(-34));
    a += std::string("\x01\x00", 2);  // version 1.0 header: no comment fields
    const uint32_t first = static_cast<uint32_t>(a.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(a.size());
        const uint32_t dataAt = at + 51;
        const bool last = i + 1 == items.size();
        const uint32_t next = last ? (loop ? first : dataAt + static_cast<uint32_t>(items[i].data.size()))
                                   : dataAt + static_cast<uint32_t>(items[i].data.size());
        std::string e;
        appendLe32(e, 0xFDC4A7DC);
        e += std::string("\x01\x00", 2);  // type 1, stored
        appendLe32(e, next);
        appendLe32(e, dataAt);
        appendLe16(e, 0x5A8C);
        appendLe16(e, 0x6000);
        appendLe16(e, crc16Arc(items[i].data.data(), items[i].data.size()));
        appendLe32(e, static_cast<uint32_t>(items[i].data.size()));
        appendLe32(e, static_cast<uint32_t>(items[i].data.size()));
        e += std::string("\x01\x00", 2);
        e.push_back(items[i].deleted ? 1 : 0);
        e.push_back(0);
        appendLe32(e, 0);
        appendLe16(e, 0);
        std::string shortName = items[i].name;
        shortName.resize(13, '\0');
        e += shortName;
        a += e + items[i].data;
    }
    if (!loop) {
        // The chain ends with an entry that names no successor.
        appendLe32(a, 0xFDC4A7DC);
        a += std::string(47, '\0');
    }
    return a;
}

}  // namespace

TEST(ArjReader, GarbledEntriesTakeTheFirstPasswordThatChecksOut) {
    const std::string archive = fixture("arj/unarc/license_crypted.arj");
    if (archive.empty()) GTEST_SKIP() << "fixtures not present";
    const struct {
        std::vector<std::string> passwords;
        bool opens;
    } cases[] = {{{"wrong", "also wrong", "secret"}, true}, {{"wrong"}, false}, {{}, false}};
    for (const auto& c : cases) {
        TempDir out;
        TUnArj arj;
        arj.Passwords = c.passwords;
        const Extraction x = RunExtractor(arj, archive, out.path());
        EXPECT_EQ(x.count == 1, c.opens) << c.passwords.size();
        EXPECT_EQ(hasError(x, errPasswordFailed), !c.opens) << c.passwords.size();
        EXPECT_EQ(fs::exists(out / "LICENSE"), c.opens) << c.passwords.size();
    }
}

TEST(ArjReader, AMissingVolumeIsAskedForAndAnEntryWithoutItIsReported) {
    const std::string first = fixture("arj/unarc/multi_test_file.arj");
    if (first.empty()) GTEST_SKIP() << "fixtures not present";
    TempDir tmp;
    fs::copy_file(first, tmp / "set.arj");
    fs::copy_file(fs::path(first).replace_extension(".a01"), tmp / "set.a01");
    fs::create_directories(tmp / "elsewhere");
    fs::copy_file(fs::path(first).replace_extension(".a02"), tmp / "elsewhere/moved.a02");
    for (bool answer : {false, true}) {
        TUnArj arj;
        std::vector<std::string> asked;
        arj.OnNextVolume = [&](TArcComponent&, std::string& name, const std::string&, bool exists, bool& cancel) {
            asked.push_back(name);
            EXPECT_FALSE(exists);
            if (answer) name = tmp / "elsewhere/moved.a02";
            cancel = !answer;
        };
        TempDir out;
        const Extraction x = RunExtractor(arj, tmp / "set.arj", out.path());
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], tmp / "set.a02");
        EXPECT_EQ(hasError(x, errBrokenVolumeChain), !answer);
        EXPECT_EQ(x.count, answer ? 1 : 0);
        if (answer) {
            EXPECT_TRUE(x.crcPass.at("TEST.ICY"));
        }
    }
}

TEST(ArjReader, CommentsAreReadAndEntriesFoundPastThem) {
    TempDir tmp;
    const std::string archive = tmp / "c.arj";
    WriteFile(archive, arjHeader(2, "c.arj", "archive comment\nsecond line", "") +
                           arjHeader(0, "docs\\a.txt", "a file comment", "alpha") + arjHeader(0, "b.txt", "", "beta") +
                           std::string("\x60\xEA\x00\x00", 4));
    const Listing l = List(archive);
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.type, atArj);
    // The window shows ZIP comments only; the reader hands the ARJ one to whoever asks.
    engine::ReadError err;
    engine::ReaderSource source;
    source.path = archive;
    source.type = atArj;
    auto reader = engine::HandlerForType(atArj)->openReader(source, &err);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->facts().comment, "archive comment\nsecond line");
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[0].FileName, "docs/a.txt");
    TempDir out;
    TUnArj arj;
    const Extraction x = RunExtractor(arj, archive, out.path());
    EXPECT_EQ(x.count, 2);
    EXPECT_EQ(ReadFile(out / "docs/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(out / "b.txt"), "beta");
}

TEST(ArjReader, SelfExtractingFormsAreReadFromWhereTheArchiveStarts) {
    // A program stub whose DOS image ends where the archive starts (as type detection finds
    // it), and one whose image ends on a stray header id inside the stub (the reader looks on
    // for a real one).
    const std::string archive = arjHeader(2, "s.arj", "", "") + arjHeader(0, "inside.txt", "", "from the stub") +
                                std::string("\x60\xEA\x00\x00", 4);
    std::string stub(512, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    stub[4] = 2;  // two pages of 512 bytes, the last one full: the image ends at 512
    std::string strayStub = stub;
    strayStub[2] = 44;  // one page of which 300 bytes are used: the image ends at 300
    strayStub[3] = 1;
    strayStub[4] = 1;
    strayStub[300] = '\x60';
    strayStub[301] = '\xEA';
    TempDir tmp;
    for (const std::string& exe : {stub + archive, strayStub + archive}) {
        WriteFile(tmp / "s.exe", exe);
        const Listing l = List(tmp / "s.exe");
        EXPECT_EQ(l.type, atArjExe);
        ASSERT_EQ(l.entries.size(), 1u);
        TempDir out;
        TUnArj arj;
        const Extraction x = RunExtractor(arj, tmp / "s.exe", out.path());
        EXPECT_TRUE(x.errors.empty());
        EXPECT_EQ(ReadFile(out / "inside.txt"), "from the stub");
    }
}

TEST(ZooReader, DeletedEntriesArePassedOverAndALoopingChainIsDamage) {
    TempDir tmp;
    const std::vector<ZooItem> items = {{"gone.txt", "old", true}, {"kept.txt", "kept data", false}};
    WriteFile(tmp / "a.zoo", zooArchive(items, false));
    Listing l = List(tmp / "a.zoo");
    EXPECT_EQ(l.type, atZoo);
    EXPECT_TRUE(l.errors.empty());
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].FileName, "kept.txt");
    TempDir out;
    TUnZoo zoo;
    const Extraction x = RunExtractor(zoo, tmp / "a.zoo", out.path());
    EXPECT_TRUE(x.crcPass.at("kept.txt"));
    EXPECT_EQ(ReadFile(out / "kept.txt"), "kept data");

    WriteFile(tmp / "loop.zoo", zooArchive(items, true));
    l = List(tmp / "loop.zoo");
    EXPECT_EQ(l.entries.size(), 1u);
    EXPECT_FALSE(l.errors.empty());
}

}  // namespace norvane::test
