// ZIP repair (TZipFix): the Horspool tables, the plausibility rules on small hand-made inputs, and
// archives made by zip and by our own writer, damaged as users meet them, rebuilt into archives
// that unzip -t accepts with every intact entry byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/byte_order.h"
#include "common/crc.h"
#include "engine/components/comp_zip.h"
#include "engine/components/zipfix.h"
#include "engine/formats/zip/zip_salvage.h"
#include "engine_test_support.h"

using namespace norvane;
using namespace norvane::test;

namespace {

// One OnFileFound call: the candidate's name and whether it was kept. The defaulted == lets a
// whole vector of verdicts be compared against an expected list.
struct Verdict {
    std::string name;
    bool kept;
    bool operator==(const Verdict&) const = default;
};

// Collects everything one RepairFile run reports through its callbacks, together with its return
// value.
struct Repair {
    bool ok = false;
    std::vector<Verdict> verdicts;
    std::vector<std::string> damaged;
    std::vector<int> errors;
};

// Wires the three callbacks into the Repair record before calling RepairFile, so the lists hold
// the calls in the order they were made.
Repair RunRepair(const std::string& in, const std::string& out) {
    Repair r;
    TZipFix fix;
    fix.OnFileFound = [&](TArcComponent&, const std::string& name, bool ok) { r.verdicts.push_back({name, ok}); };
    fix.OnDamagedData = [&](TArcComponent&, const std::string& name) { r.damaged.push_back(name); };
    fix.OnError = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int code) {
        r.errors.push_back(code);
    };
    r.ok = fix.RepairFile(in, out);
    return r;
}

// A local header with its name and data (stored unless told), optionally announcing a descriptor.
std::string LocalEntry(const std::string& name, const std::string& data, bool descriptor = false,
                       int64_t claimedSize = -1, const std::string& extra = {}) {
    // Builds a ZIP local file header field by field in the standard order, starting with the
    // 0x04034b50 signature; its fixed part is 30 bytes before the name.
    std::string h;
    appendLe32(h, 0x04034b50);
    appendLe16(h, 20);
    // Flag bit 3 (value 8) announces a data descriptor after the data.
    appendLe16(h, descriptor ? 8 : 0);
    appendLe16(h, 0);  // stored
    // The modification time and date fields, set to a fixed value.
    appendLe32(h, 0x21000000);
    const uint32_t crc = crc32(data.data(), data.size());
    // A non-negative claimedSize lets the header lie about the data length; -1 uses the real
    // length.
    const uint32_t size = claimedSize >= 0 ? static_cast<uint32_t>(claimedSize) : static_cast<uint32_t>(data.size());
    // With a descriptor, the CRC and both sizes are left zero, because they follow the data
    // instead; for stored data the compressed and uncompressed sizes are equal.
    appendLe32(h, descriptor ? 0 : crc);
    appendLe32(h, descriptor ? 0 : size);
    appendLe32(h, descriptor ? 0 : size);
    appendLe16(h, static_cast<uint16_t>(name.size()));
    appendLe16(h, static_cast<uint16_t>(extra.size()));
    // Header, then name, then extra field, then data, exactly as the header's length fields
    // describe.
    return h + name + extra + data;
}

// Data descriptor with signature 0x08074b50, the CRC of data and two 32-bit sizes; claimedSize can
// make the sizes lie just as in LocalEntry.
std::string Descriptor(const std::string& data, int64_t claimedSize = -1) {
    std::string d;
    appendLe32(d, 0x08074b50);
    appendLe32(d, crc32(data.data(), data.size()));
    const uint32_t size = claimedSize >= 0 ? static_cast<uint32_t>(claimedSize) : static_cast<uint32_t>(data.size());
    appendLe32(d, size);
    appendLe32(d, size);
    return d;
}

// ZIP64 extended-information field: header id 1 and a length of 16 for two 64-bit values,
// uncompressed size first and then compressed size.
std::string Zip64Extra(uint64_t usize, uint64_t csize) {
    std::string e;
    appendLe16(e, 1);
    appendLe16(e, 16);
    appendLe64(e, usize);
    appendLe64(e, csize);
    return e;
}

// The entry's bytes as unzip extracts them.
std::string Unzip(const std::string& zip, const std::string& entry) {
    // unzip -p writes the entry's bytes to stdout; stderr is discarded so only the content is
    // read.
    FILE* p = ::popen(("unzip -p '" + zip + "' '" + entry + "' 2>/dev/null").c_str(), "r");
    std::string out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // A nonzero exit status yields a marker string that can never equal real content, so a failed
    // extraction shows up as a mismatch.
    return ::pclose(p) == 0 ? out : "<unzip failed>";
}

size_t Find(const std::string& hay, const std::string& needle, size_t from = 0) { return hay.find(needle, from); }

}  // namespace

// For the 4-byte signature "PK" followed by third and fourth, each byte's skip is its distance
// from the last position: 'P' 3, 'K' 2, third 1, fourth 0, and any other byte the full length of
// 4.
TEST(ZipRepair, HorspoolTablesSkipByTheSignaturesLastPositions) {
    for (const auto& [table, third, fourth] :
         {std::tuple{&engine::zip::kLocalHeaderSkips, 0x03, 0x04}, std::tuple{&engine::zip::kDescriptorSkips, 0x07, 0x08}}) {
        for (int b = 0; b < 256; ++b) {
            // Worked example for the local-header table: byte 0x03 expects 1, byte 0x04 expects 0,
            // and byte 0x41 expects 4.
            const int expected = b == 0x50 ? 3 : b == 0x4B ? 2 : b == third ? 1 : b == fourth ? 0 : 4;
            EXPECT_EQ((*table)[static_cast<size_t>(b)], expected) << "byte " << b;
        }
    }
}

// Each input is scanned from scratch; the verdicts are the OnFileFound calls in order.
TEST(ZipRepair, PlausibilityRulesOnHandMadeInputs) {
    const std::string data = "some data";
    // A complete entry used as the data of "outer", to show when the scan looks inside another
    // entry's data.
    const std::string inner = LocalEntry("inner.txt", "hidden");
    struct Case {
        const char* what;
        std::string input;
        std::vector<Verdict> verdicts;
    };
    // Worked limits: a header cut to 29 bytes is one short of the 30-byte fixed part, so no
    // verdict at all; in the last multi-entry case, "3" is 36 bytes (30 + 1 + 5) cut to 34, so its
    // header is whole but its data is short and it is rejected.
    const Case cases[] = {
        {"an intact entry", LocalEntry("a.txt", data), {{"a.txt", true}}},
        {"behind a stub", std::string(1000, 'M') + LocalEntry("a.txt", data), {{"a.txt", true}}},
        {"empty name", LocalEntry("", data), {{"", false}}},
        {"a name of 255 bytes", LocalEntry(std::string(255, 'n'), data), {{"", false}}},
        {"a name of 254 bytes", LocalEntry(std::string(254, 'n'), data), {{std::string(254, 'n'), true}}},
        {"a control character in the name", LocalEntry("a\tb", data), {{"", false}}},
        {"data beyond the end", LocalEntry("a.txt", data, false, 5000), {{"a.txt", false}}},
        {"a header cut short", LocalEntry("a.txt", data).substr(0, 29), {}},
        {"descriptor with the right size", LocalEntry("d.txt", data, true) + Descriptor(data), {{"d.txt", true}}},
        {"descriptor with a smaller size", LocalEntry("d.txt", data, true) + Descriptor(data, 3), {{"d.txt", false}}},
        {"no descriptor", LocalEntry("d.txt", data, true), {{"d.txt", false}}},
        // A signature inside the data that claims more than the distance is passed over.
        {"descriptor bytes inside the data",
         LocalEntry("d.txt", "x" + Descriptor("", 500) + "y", true) + Descriptor("x" + Descriptor("", 500) + "y"),
         {{"d.txt", true}}},
        // The rejected candidate's data hold a whole entry: the scan picks it up after the signature.
        {"an entry inside a rejected one", LocalEntry("outer", inner, false, 9999), {{"outer", false}, {"inner.txt", true}}},
        // Inside a kept entry's data nothing is searched.
        {"an entry inside a kept one", LocalEntry("outer", inner), {{"outer", true}}},
        {"two entries and a cut third",
         LocalEntry("1", "one") + LocalEntry("2", "two") + LocalEntry("3", "three").substr(0, 34),
         {{"1", true}, {"2", true}, {"3", false}}},
        {"zip64 sizes in the extra field",
         LocalEntry("z", data, false, 0xFFFFFFFF, Zip64Extra(data.size(), data.size())), {{"z", true}}},
        {"nothing but noise", std::string(5000, 'P'), {}},
    };
    // Each case gets its own temporary folder, so no output file carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        WriteFile(t / "in.zip", c.input);
        const Repair r = RunRepair(t / "in.zip", t / "out.zip");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.verdicts, c.verdicts);
        // The number of kept entries decides what the output must hold.
        const size_t kept = static_cast<size_t>(std::count_if(c.verdicts.begin(), c.verdicts.end(), [](const Verdict& v) { return v.kept; }));
        if (kept == 0) {
            // With nothing kept, the output is expected to read as empty.
            EXPECT_EQ(ReadFile(t / "out.zip"), "");
            continue;
        }
        // unzip -tq must accept the rebuilt archive, and its listing must hold exactly the kept
        // entries.
        EXPECT_TRUE(Shell("unzip -tq '" + t / "out.zip" + "' >/dev/null")) << c.what;
        EXPECT_EQ(List(t / "out.zip").entries.size(), kept);
    }
}

TEST(ZipRepair, DamagedDataAreKeptAndNamed) {
    TempDir t;
    std::string zip = LocalEntry("good", "good data") + LocalEntry("bad", "bad data here");
    // "bad" is the last entry, so size-3 lands inside its data; flipping that byte breaks its CRC
    // but not its header.
    zip[zip.size() - 3] ^= 0x55;
    WriteFile(t / "in.zip", zip);
    const Repair r = RunRepair(t / "in.zip", t / "out.zip");
    EXPECT_TRUE(r.ok);
    // Both entries are still kept; only "bad" is named through OnDamagedData, and "good" extracts
    // byte for byte.
    EXPECT_EQ(r.verdicts, (std::vector<Verdict>{{"good", true}, {"bad", true}}));
    EXPECT_EQ(r.damaged, std::vector<std::string>{"bad"});
    EXPECT_EQ(Unzip(t / "out.zip", "good"), "good data");
}

TEST(ZipRepair, RefusesTheSameFileAndLeavesNoHalfWrittenTarget) {
    TempDir t;
    WriteFile(t / "in.zip", LocalEntry("a", "a"));
    // The same path for input and output is refused with errSameInOutNames, and the input stays
    // byte-identical.
    Repair r = RunRepair(t / "in.zip", t / "in.zip");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, std::vector<int>{errSameInOutNames});
    EXPECT_EQ(ReadFile(t / "in.zip"), LocalEntry("a", "a"));

    WriteFile(t / "old.zip", "previous content");
    // A missing input must leave an existing target untouched.
    r = RunRepair(t / "missing.zip", t / "old.zip");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadFile(t / "old.zip"), "previous content");
}

// Archives from zip and from our writer, damaged in the ways users meet, give back every intact
// entry with its bytes.
TEST(ZipRepair, RebuildsDamagedArchivesFromZipAndFromOurWriter) {
    if (!HaveTool("zip") || !HaveTool("unzip")) GTEST_SKIP() << "zip/unzip missing";
    TempDir src;
    // One long run of 'a', a hex digest followed by 3000 bytes of value 1, and a file in a
    // subfolder to exercise paths.
    std::map<std::string, std::string> files = {
        {"one.txt", std::string(20000, 'a') + "end"},
        {"two.bin", Sha256Hex("x") + std::string(3000, '\1')},
        {"dir/three.txt", "three little words"},
    };
    for (const auto& [name, content] : files) {
        // WriteFile is given a nested path, so the parent folder is created first.
        std::filesystem::create_directories(std::filesystem::path(src / name).parent_path());
        WriteFile(src / name, content);
    }
    TempDir t;
    ASSERT_TRUE(Shell("cd '" + src.path() + "' && zip -qX '" + t / "zip.zip" + "' one.txt two.bin dir/three.txt"));
    // Written into a pipe, zip cannot seek back: sizes and CRCs go into data descriptors.
    ASSERT_TRUE(Shell("(cd '" + src.path() + "' && zip -qX - one.txt two.bin dir/three.txt | cat > '" + t / "stream.zip" + "')"));
    // Asserts that the descriptor signature is present, so the stream archive really exercises
    // descriptor handling.
    ASSERT_NE(Find(ReadFile(t / "stream.zip"), std::string("PK\7\x08", 4)), std::string::npos);
    {
        // Our own writer packs the whole src folder; Compress is expected to report 3 files.
        TZip writer;
        writer.SetArchiveFile(t / "ours.zip");
        writer.FileSpec = {src.path() + "/"};
        writer.OnRead = [](TArcComponent&, int, int) {};
        ASSERT_EQ(writer.Compress(), 3);
    }
    struct Damage {
        const char* what;
        std::function<void(const std::string& path, std::string& bytes)> apply;
        std::set<std::string> lost;
    };
    // Offset of the first central-directory signature, used by the cutting damages.
    const auto centralAt = [](const std::string& b) { return Find(b, std::string("PK\1\2", 4)); };
    // Worked sizes: "end record missing" drops 22 bytes, the size of an end record without a
    // comment; "the second header overwritten" searches from offset 4 to skip the first header at
    // 0 and blanks 12 bytes, destroying the signature, and only two.bin is expected to be lost.
    const Damage damages[] = {
        {"central directory cut off", [&](const std::string&, std::string& b) { b.resize(centralAt(b) + 10); }, {}},
        {"central directory and its end gone", [&](const std::string&, std::string& b) { b.resize(centralAt(b)); }, {}},
        {"end record missing", [](const std::string&, std::string& b) { b.resize(b.size() - 22); }, {}},
        {"a stub before the archive", [](const std::string&, std::string& b) { b = "MZ" + std::string(4000, '\x90') + b; }, {}},
        {"the second header overwritten",
         [](const std::string&, std::string& b) {
             const size_t second = Find(b, std::string("PK\3\4", 4), 4);
             b.replace(second, 12, std::string(12, '\xEE'));
         },
         {"two.bin"}},
    };
    // Every source archive is paired with every damage, and each pair starts from a fresh copy of
    // the original bytes.
    for (const char* archive : {"zip.zip", "stream.zip", "ours.zip"}) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(archive) + ": " + d.what);
            std::string bytes = ReadFile(t / archive);
            d.apply(t / archive, bytes);
            WriteFile(t / "damaged.zip", bytes);
            const Repair r = RunRepair(t / "damaged.zip", t / "fixed.zip");
            ASSERT_TRUE(r.ok);
            // None of these damages touches entry data, so no entry is reported as damaged.
            EXPECT_TRUE(r.damaged.empty());
            EXPECT_TRUE(Shell("unzip -tq '" + t / "fixed.zip" + "' >/dev/null"));
            const Listing l = List(t / "fixed.zip");
            size_t files_kept = 0;
            for (const auto& [name, content] : files) {
                // A lost entry must be absent from the listing, not present with broken content.
                if (d.lost.count(name)) {
                    EXPECT_EQ(IndexOf(l, name), -1) << name;
                    continue;
                }
                // Compared by SHA-256 of what unzip extracts, so a content mismatch is reported by
                // name.
                EXPECT_EQ(Sha256Hex(Unzip(t / "fixed.zip", name)), Sha256Hex(content)) << name;
                ++files_kept;
            }
            // Every file that was not marked as lost must have come back.
            EXPECT_EQ(files_kept, files.size() - d.lost.size());
        }
    }
}

// An entry of more than 4 GiB needs zip64 sizes; cut off from its directory, the repaired archive
// must still carry them. The file is sparse and deflates to a few MiB, so the test needs little
// room; it runs where the temporary folder has a few hundred MiB free.
TEST(ZipRepair, AnEntryBeyond4GiBKeepsItsZip64Sizes) {
    if (!HaveTool("unzip")) GTEST_SKIP() << "unzip missing";
    TempDir t;
    struct statvfs room {};
    // Free bytes are f_bavail blocks times f_frsize; below 512 MiB the test is skipped.
    if (::statvfs(t.path().c_str(), &room) != 0 || uint64_t(room.f_bavail) * room.f_frsize < (512ull << 20))
        GTEST_SKIP() << "less than 512 MiB free in " << t.path();
    // 4 GiB + 12345 = 4294979641 bytes, which is 12346 more than a 32-bit size field can hold, so
    // only zip64 fields can record it.
    constexpr uint64_t kSize = (4ull << 30) + 12345;
    {
        // Creates an empty file that truncate then extends into a sparse file of kSize zero bytes
        // without writing them.
        std::ofstream(t / "zeros.bin");
        ASSERT_EQ(::truncate((t / "zeros.bin").c_str(), static_cast<off_t>(kSize)), 0);
    }
    TZip writer;
    writer.SetArchiveFile(t / "big.zip");
    writer.DeflateType = dtDeflateS;
    writer.FileSpec = {t / "zeros.bin"};
    writer.OnRead = [](TArcComponent&, int, int) {};
    ASSERT_EQ(writer.Compress(), 1);
    std::string bytes = ReadFile(t / "big.zip");
    // Cutting at the central directory removes the zip64 records it carried; the sizes must be
    // recovered from the local entry.
    bytes.resize(Find(bytes, std::string("PK\1\2", 4)));
    WriteFile(t / "damaged.zip", bytes);
    ::unlink((t / "big.zip").c_str());

    const Repair r = RunRepair(t / "damaged.zip", t / "fixed.zip");
    ASSERT_TRUE(r.ok);
    // Exactly one entry is found and kept, and none is reported as damaged.
    EXPECT_EQ(r.verdicts, (std::vector<Verdict>{{"zeros.bin", true}}));
    EXPECT_TRUE(r.damaged.empty());
    EXPECT_TRUE(Shell("unzip -tq '" + t / "fixed.zip" + "' >/dev/null"));
    const Listing l = List(t / "fixed.zip");
    ASSERT_EQ(l.entries.size(), 1u);
    // The listed size must be the full 64-bit value, not a truncated 32-bit one.
    EXPECT_EQ(l.entries[0].UnpackedSize, kSize);
}
