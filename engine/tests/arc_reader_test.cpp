// The ARC reader on small archives built here: each method's decoding (stored, repeat packing,
// squeezing), members garbled with a password (and what a wrong one leaves), damage, and the
// recognition of archives whose first bytes the type detection does not list.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "common/crc.h"
#include "engine/formats/registry.h"
#include "engine/model/error_codes.h"

namespace norvane::test {
namespace {

std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }

uint16_t ArcCrc(const std::string& data) {
    Crc16 c;
    c.update(data.data(), data.size());
    return static_cast<uint16_t>(c.value() ^ 0xFFFF);
}

// One member: method, name, the bytes as stored, and the content they stand for.
std::string Member(uint8_t method, const std::string& name, const std::string& stored, const std::string& content) {
    std::string h("\x1A", 1);
    h += static_cast<char>(method);
    std::string field = name;
    field.resize(13, '\0');
    h += field + Le32(static_cast<uint32_t>(stored.size())) + Le16(0x5A21) + Le16(0x6000) + Le16(ArcCrc(content)) +
         Le32(static_cast<uint32_t>(content.size()));
    return h + stored;
}

const std::string kEnd("\x1A\x00", 2);

std::string Garble(std::string data, const std::string& key) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
    return data;
}

std::map<std::string, std::string> Extract(const std::string& archive, const TempDir& work,
                                           std::vector<std::string> passwords, Extraction* x) {
    TUnArc arc;
    arc.Passwords = std::move(passwords);
    const std::string out = work / "out";
    *x = RunExtractor(arc, archive, out);
    return HashTree(out);
}

TEST(ArcReader, EachMethodDecodesToTheStoredContent) {
    TempDir work;
    const std::string text = "ARC keeps a CRC-16 of every member.";
    // Repeat packing: 'x' then 0x90 6 is six x; 0x90 0 is a literal 0x90.
    const std::string packedContent = std::string("a") + std::string(6, 'x') + "\x90" + "b";
    const std::string packed = std::string("ax\x90\x06\x90\x00", 6) + "b";
    // Squeezed: node 0 = (leaf a, node 1), node 1 = (leaf b, end of file); the bits 0, 10, 11 are read
    // from the low end of the byte: 0b11010 = 0x1A.
    std::string squeezed = Le16(2) + Le16(static_cast<uint16_t>(-('a' + 1))) + Le16(1) +
                           Le16(static_cast<uint16_t>(-('b' + 1))) + Le16(static_cast<uint16_t>(-(256 + 1)));
    squeezed += '\x1A';
    const std::string archive = work / "t.arc";
    WriteFile(archive, Member(2, "PLAIN.TXT", text, text) + Member(3, "PACKED.BIN", packed, packedContent) +
                           Member(4, "SQ.TXT", squeezed, "ab") + kEnd);
    EXPECT_EQ(List(archive).type, atArc);
    Extraction x;
    const auto got = Extract(archive, work, {}, &x);
    EXPECT_TRUE(x.errors.empty()) << x.errors[0].code << " " << x.errors[0].extended;
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"PLAIN.TXT", Sha256Hex(text)},
                                                        {"PACKED.BIN", Sha256Hex(packedContent)},
                                                        {"SQ.TXT", Sha256Hex("ab")}}));
}

TEST(ArcReader, GarbledMembersOpenWithThePasswordAndOnlyWithIt) {
    TempDir work;
    const std::string text = "a member XORed with the upper-cased password";
    const std::string archive = work / "g.arc";
    WriteFile(archive, Member(2, "SECRET.TXT", Garble(text, "SECRET"), text) + kEnd);
    {
        Extraction x;
        EXPECT_EQ(Extract(archive, work, {"wrong", "secret"}, &x),
                  (std::map<std::string, std::string>{{"SECRET.TXT", Sha256Hex(text)}}));
        EXPECT_TRUE(x.crcPass["SECRET.TXT"]);
    }
    // Without the password the member fails its check and is reported, never passed as good.
    TempDir other;
    Extraction x;
    Extract(archive, other, {"wrong"}, &x);
    EXPECT_FALSE(x.crcPass["SECRET.TXT"]);
}

TEST(ArcReader, DamageIsReported) {
    TempDir work;
    const std::string text(200, 'q');
    const std::string good = Member(2, "A.TXT", text, text);
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"cut inside the data", good.substr(0, good.size() - 20), errUnexpectedEof},
        {"squeezed tree pointing outside itself", Member(4, "B.TXT", Le16(1) + Le16(5) + Le16(7) + "\xFF", "x") + kEnd,
         errDecompression},
        {"crunched data with another width byte", Member(8, "C.TXT", std::string("\x0B\x00\x00", 3), "x") + kEnd,
         errDecompression},
        {"a PAK method we do not decode", Member(10, "D.TXT", "zz", "x") + kEnd, errUnsupportedMethod},
    };
    for (const Case& c : cases) {
        const std::string archive = work / "d.arc";
        WriteFile(archive, c.bytes);
        Extraction x;
        TUnArc arc;
        x = RunExtractor(arc, archive, work / c.what);
        bool found = false;
        for (const ErrorEvent& e : x.errors) found = found || e.code == c.code;
        EXPECT_TRUE(found) << c.what;
    }
}

TEST(ArcReader, ArchivesStartingWithAnyMethodAreRecognised) {
    TempDir work;
    // 0x1A 0x04 (squeezed first) is not among the detection's signatures.
    const std::string archive = work / "sq.arc";
    WriteFile(archive, Member(4, "SQ.TXT", Le16(0), "") + kEnd);
    EXPECT_EQ(engine::DetectForEngine(archive).type, atArc);
    // A text file that merely starts with 0x1A is no archive.
    const std::string text = work / "x.txt";
    WriteFile(text, std::string("\x1A\x04") + " not really an archive at all, just text");
    EXPECT_NE(engine::DetectForEngine(text).type, atArc);
}

}  // namespace
}  // namespace norvane::test
