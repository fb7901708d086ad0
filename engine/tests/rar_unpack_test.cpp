// The RAR 1.5 and 2.0 decoders on real entries cut short or stopped, and on hand-built streams:
// multimedia blocks, switching block kinds, solid continuation, exact output size, damaged input.
// Whole archives are compared with the reference in the fixture test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/crc.h"
#include "engine/formats/rar/rar4_blocks.h"
#include "engine/formats/rar/unpacker.h"
#include "engine/io/file_source.h"

namespace norvane::engine::rar {
namespace {

class BitWriter {
public:
    void put(uint32_t value, unsigned bits) {
        while (bits--) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> bits) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

class StringSink : public DataSink {
public:
    explicit StringSink(size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
    bool write(const uint8_t* data, size_t size) override {
        out.append(reinterpret_cast<const char*>(data), size);
        return out.size() < stopAfter_;
    }
    std::string out;

private:
    size_t stopAfter_;
};

UnpackStatus Unpack(Unpacker& u, const std::vector<uint8_t>& data, uint64_t size, bool solid,
                    std::string* out) {
    MemoryInput in(data.data(), data.size());
    StringSink sink;
    UnpackStatus st = u.unpack(in, size, solid, sink);
    *out = sink.out;
    return st;
}

// The packed data of every compressed entry of a fixture archive.
struct PackedEntry {
    std::vector<uint8_t> data;
    uint64_t size;
    uint32_t crc;
    uint8_t version;
};

std::vector<PackedEntry> LoadEntries(const std::string& rel) {
    std::vector<PackedEntry> entries;
    const char* root = std::getenv("NORVANE_FIXTURES");
    FileSource file;
    if (!root || !file.open(std::string(root) + "/" + rel)) return entries;
    for (const FileRecord& f : WalkArchive(file, 0).files) {
        if (f.isDirectory() || f.method == kMethodStored || f.parts.size() != 1) continue;
        PackedEntry e{std::vector<uint8_t>(f.parts[0].size), f.unpackedSize, f.crc, f.unpackVersion};
        if (!file.readExact(f.parts[0].offset, e.data.data(), e.data.size())) return {};
        entries.push_back(std::move(e));
    }
    return entries;
}

TEST(RarUnpackFixtures, WholeEntriesDecodeAndCutOrStoppedOnesDoNot) {
    for (const char* rel : {"rar/sharpcompress/Rar15.rar", "rar/sharpcompress/Rar2.rar"}) {
        std::vector<PackedEntry> entries = LoadEntries(rel);
        if (entries.empty()) GTEST_SKIP() << "fixtures not present";
        for (const PackedEntry& e : entries) {
            auto u = MakeUnpacker(e.version);
            ASSERT_TRUE(u) << rel;
            std::string out;
            ASSERT_EQ(Unpack(*u, e.data, e.size, false, &out), UnpackStatus::Ok) << rel;
            EXPECT_EQ(crc32(out.data(), out.size()), e.crc) << rel;

            // Cut short, the data runs out before the entry is complete.
            for (size_t keep : {size_t{0}, size_t{1}, e.data.size() / 3, e.data.size() / 2}) {
                std::vector<uint8_t> cut(e.data.begin(), e.data.begin() + keep);
                EXPECT_EQ(Unpack(*u, cut, e.size, false, &out), UnpackStatus::Damaged) << rel << " " << keep;
                EXPECT_LT(out.size(), e.size);
            }
            MemoryInput in(e.data.data(), e.data.size());
            StringSink stopping(1000);
            EXPECT_EQ(u->unpack(in, e.size, false, stopping), UnpackStatus::Stopped) << rel;
        }
    }
}

// RAR 2.0 tables whose codes are easy to write: every symbol of a table gets the same length,
// so a symbol's code is the symbol itself in that many bits. The lengths travel coded by a
// level table in which symbols 0-15 have 4-bit codes.
constexpr unsigned kMainBits = 9, kDistBits = 6, kRepBits = 5, kAudioBits = 9;

void PutLevelTable(BitWriter& w) {
    for (unsigned i = 0; i < 19; ++i) w.put(i < 16 ? 4 : 0, 4);
}

void PutLzTables(BitWriter& w) {
    w.put(0, 2);  // LZ block, lengths sent whole
    PutLevelTable(w);
    for (unsigned i = 0; i < 298; ++i) w.put(kMainBits, 4);
    for (unsigned i = 0; i < 48; ++i) w.put(kDistBits, 4);
    for (unsigned i = 0; i < 28; ++i) w.put(kRepBits, 4);
}

void PutAudioTables(BitWriter& w, unsigned channels) {
    w.put(2, 2);  // multimedia block, lengths sent whole
    w.put(channels - 1, 2);
    PutLevelTable(w);
    for (unsigned i = 0; i < 257 * channels; ++i) w.put(kAudioBits, 4);
}

void PutLiterals(BitWriter& w, const std::string& text) {
    for (unsigned char c : text) w.put(c, kMainBits);
}

// A match of length 8 (length code 5) at distance 8 (distance code 5 with one extra bit of 1).
void PutMatch8At8(BitWriter& w) {
    w.put(270 + 5, kMainBits);
    w.put(5, kDistBits);
    w.put(1, 1);
}

TEST(RarUnpack20, AudioBlocksPredictPerChannelAndSwitchToLzAndBack) {
    // While the predictor's weights are still zero, each channel's sample is its previous sample
    // minus the coded delta, so the expected bytes follow from the deltas alone.
    const uint8_t deltas[] = {0x10, 0xF0, 0x05, 0x03, 0x80, 0x7F, 0x01, 0x00, 0xFF, 0x22};
    BitWriter w;
    PutAudioTables(w, 2);
    std::string expected;
    uint8_t last[2] = {0, 0};
    for (size_t i = 0; i < sizeof deltas; ++i) {
        w.put(deltas[i], kAudioBits);
        last[i % 2] = static_cast<uint8_t>(last[i % 2] - deltas[i]);
        expected += static_cast<char>(last[i % 2]);
    }
    w.put(256, kAudioBits);  // new tables: an LZ block
    PutLzTables(w);
    PutLiterals(w, "xy");
    expected += "xy";
    w.put(269, kMainBits);  // new tables: one audio channel again, its predictor state kept
    PutAudioTables(w, 1);
    w.put(0x02, kAudioBits);  // channel 0 goes on from its last sample
    expected += static_cast<char>(last[0] - 0x02);

    auto u = MakeUnpacker20();
    std::string out;
    ASSERT_EQ(Unpack(*u, w.bytes(), expected.size(), false, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, expected);
}

TEST(RarUnpack20, SolidEntryKeepsTablesWindowAndLastMatch) {
    auto u = MakeUnpacker20();
    BitWriter first;
    PutLzTables(first);
    PutLiterals(first, "abcdefgh");
    std::string out;
    ASSERT_EQ(Unpack(*u, first.bytes(), 8, false, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, "abcdefgh");

    BitWriter second;  // no tables: they carry over, as do the window and the last match
    PutMatch8At8(second);
    second.put(256, kMainBits);  // the last match again
    ASSERT_EQ(Unpack(*u, second.bytes(), 16, true, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, "abcdefghabcdefgh");

    // A new non-solid entry starts from nothing: with no tables its first bits are read as
    // tables, and a distance before its first byte reads zeros, not the previous entry.
    BitWriter fresh;
    PutLzTables(fresh);
    PutLiterals(fresh, "z");
    PutMatch8At8(fresh);
    ASSERT_EQ(Unpack(*u, fresh.bytes(), 9, false, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, std::string("z") + std::string(7, '\0') + "z");
}

TEST(RarUnpack20, TablesSentAfterAnEntrysLastByteServeTheNextSolidEntry) {
    auto u = MakeUnpacker20();
    BitWriter first;
    PutLzTables(first);
    PutLiterals(first, "abc");
    first.put(269, kMainBits);  // after the entry's last byte: audio tables for the next entry
    PutAudioTables(first, 1);
    std::string out;
    ASSERT_EQ(Unpack(*u, first.bytes(), 3, false, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, "abc");

    BitWriter second;
    second.put(0x03, kAudioBits);
    second.put(0x01, kAudioBits);
    ASSERT_EQ(Unpack(*u, second.bytes(), 2, true, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, "\xFD\xFC");
}

TEST(RarUnpack20, OutputStopsAtTheEntrySizeInsideAMatch) {
    BitWriter w;
    PutLzTables(w);
    PutLiterals(w, "ab");
    w.put(270 + 5, kMainBits);  // length 8 at distance 2
    w.put(1, kDistBits);
    std::string out;
    auto u = MakeUnpacker20();
    ASSERT_EQ(Unpack(*u, w.bytes(), 5, false, &out), UnpackStatus::Ok);
    EXPECT_EQ(out, "ababa");
}

TEST(RarUnpack20, DamagedStreamsEndAsDamaged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint64_t size;
    };
    BitWriter shortData;  // two literals where a thousand bytes are promised
    PutLzTables(shortData);
    PutLiterals(shortData, "ab");
    BitWriter repeatFirst;  // "repeat the previous length" with no previous length
    repeatFirst.put(0, 2);
    for (unsigned i = 0; i < 19; ++i) repeatFirst.put(i == 16 ? 1 : 0, 4);
    repeatFirst.put(0, 8);
    const Case cases[] = {
        {"no data", {}, 10},
        {"data ends early", shortData.bytes(), 1000},
        {"repeat at the first length", repeatFirst.bytes(), 1},
    };
    for (const Case& c : cases) {
        auto u = MakeUnpacker20();
        std::string out;
        EXPECT_EQ(Unpack(*u, c.data, c.size, false, &out), UnpackStatus::Damaged) << c.what;
        EXPECT_LE(out.size(), c.size) << c.what;
    }
}

TEST(RarUnpack20, SinkStopIsReported) {
    BitWriter w;
    PutLzTables(w);
    PutLiterals(w, "ab");
    w.put(270 + 5, kMainBits);  // length 8 at distance 2
    w.put(1, kDistBits);
    for (int i = 0; i < 100000; ++i) w.put(256, kMainBits);  // and again, 800000 bytes in all
    MemoryInput in(w.bytes().data(), w.bytes().size());
    StringSink sink(1000);
    auto u = MakeUnpacker20();
    EXPECT_EQ(u->unpack(in, 800010, false, sink), UnpackStatus::Stopped);
}

TEST(RarUnpack, RandomInputNeverOverrunsTheEntrySize) {
    // Garbage decodes to something or to Damaged, but never past the promised size; solid
    // entries after a damaged one must not misbehave either.
    std::mt19937 rng(20261215);
    for (auto make : {MakeUnpacker15, MakeUnpacker20}) {
        auto u = make();
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> data(rng() % 600);
            for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
            const uint64_t size = rng() % 5000;
            std::string out;
            UnpackStatus st = Unpack(*u, data, size, round % 3 != 0, &out);
            ASSERT_NE(st, UnpackStatus::Stopped);
            ASSERT_LE(out.size(), size);
            if (st == UnpackStatus::Ok) {
                ASSERT_EQ(out.size(), size);
            }
        }
    }
}

}  // namespace
}  // namespace norvane::engine::rar
