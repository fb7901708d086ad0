// The wave codec through its two exports: byte-exact round trips of every layout it takes (made
// here and made by sox and espeak-ng), the FLAC inside readable by the flac tool, refusal of every
// other wave file, and clean failure on damaged stored streams.
#include "codecs/wave/tests/made_waves.h"
#include "common/testing/codec_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using norvane::testing::Bytes;
using norvane::testing::readFile;
using norvane::testing::makeWave;
using norvane::testing::WaveSpec;
using norvane::testing::putLe;

namespace {

class WaveCodec : public norvane::testing::CodecTest {
protected:
    // What the host does after decoding a wave entry: last 44 bytes to the front, first 44 gone.
    static Bytes waveFix(const Bytes& raw) {
        if (raw.size() < 88) return {};
        Bytes fixed(raw.end() - 44, raw.end());
        fixed.insert(fixed.end(), raw.begin() + 44, raw.end() - 44);
        return fixed;
    }

    void expectRoundTrip(const std::string& path, int option = 3) {
        const Bytes original = readFile(path);
        Bytes stored, decoded;
        ASSERT_TRUE(compress(path, option, &stored)) << path;
        EXPECT_LT(stored.size(), original.size());
        ASSERT_TRUE(decompress(stored, &decoded));
        ASSERT_EQ(decoded.size(), original.size() + 44);
        EXPECT_TRUE(waveFix(decoded) == original) << path;
        // The decoder's raw output ends with the header that belongs at the start.
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + 44, decoded.end() - 44));
    }
};

TEST_F(WaveCodec, EveryLayoutRoundTripsByteForByte) {
    const WaveSpec cases[] = {
        {1, 8, 8000, 30000, 0},     {2, 8, 22050, 30000, 1},  {1, 16, 44100, 30000, 0},
        {2, 16, 44100, 30000, 3},   {6, 16, 48000, 9000, 5},  {8, 16, 11025, 4000, 0},
        {2, 24, 96000, 20000, 0},   {1, 24, 192000, 20000, 2}, {3, 24, 700000, 9000, 8},
        {1, 16, 1, 5000, 0},        {2, 16, 44100, 1, 0},
    };
    for (const WaveSpec& s : cases) {
        SCOPED_TRACE(testing::Message() << s.channels << " ch, " << s.bits << " bit, " << s.rate
                                        << " Hz, " << s.frames << " frames, tail " << s.tail);
        const std::string path = write("t.wav", makeWave(s));
        if (s.frames == 1) {  // too short to shrink, but it must still come back exactly
            Bytes stored, decoded;
            ASSERT_TRUE(compress(path, 3, &stored));
            ASSERT_TRUE(decompress(stored, &decoded));
            EXPECT_TRUE(waveFix(decoded) == readFile(path));
            continue;
        }
        expectRoundTrip(path);
    }
}

TEST_F(WaveCodec, EveryOptionRoundTripsAndHigherOptionsAreNotLarger) {
    const std::string path = write("o.wav", makeWave({2, 16, 44100, 60000, 0}));
    size_t previous = SIZE_MAX;
    for (int option : {0, 1, 2, 3, 4, 9}) {  // 0 and 9 are clamped to 1 and 4
        SCOPED_TRACE(option);
        expectRoundTrip(path, option);
        Bytes stored;
        ASSERT_TRUE(compress(path, option, &stored));
        if (option >= 1 && option <= 4) {
            EXPECT_LE(stored.size(), previous);
            previous = stored.size();
        }
    }
}

TEST_F(WaveCodec, DecodesFromAWorkFileAsFromMemory) {
    const std::string path = write("f.wav", makeWave({2, 16, 44100, 50000, 0}));
    Bytes stored, fromMemory, fromFile;
    ASSERT_TRUE(compress(path, 2, &stored));
    ASSERT_TRUE(decompress(stored, &fromMemory));
    ASSERT_TRUE(decompress(stored, &fromFile, true));
    EXPECT_TRUE(fromMemory == fromFile);
    EXPECT_TRUE(waveFix(fromFile) == readFile(path));
}

// Sound made by other programs: sox (8 and 16 bit) and espeak-ng speech.
TEST_F(WaveCodec, FilesMadeBySoxAndEspeakRoundTrip) {
    const std::string sox = (dir_ / "sox16.wav").string(), sox8 = (dir_ / "sox8.wav").string();
    const std::string speech = (dir_ / "speech.wav").string();
    if (std::system(("sox -n -r 44100 -b 16 -c 2 '" + sox + "' synth 2 pluck C3 pluck E3 2>/dev/null").c_str()) != 0 ||
        std::system(("sox -n -r 11025 -b 8 -c 1 '" + sox8 + "' synth 2 sine 300-900 2>/dev/null").c_str()) != 0 ||
        std::system(("espeak-ng -w '" + speech + "' 'Norvane keeps every byte of this sentence.' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "sox or espeak-ng missing";
    for (const std::string& p : {sox, sox8, speech}) expectRoundTrip(p);
}

// The FLAC stream inside the stored bytes is standard: the flac tool decodes it to the samples.
TEST_F(WaveCodec, StoredFlacStreamDecodesWithTheFlacTool) {
    if (std::system("flac --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "flac missing";
    for (const WaveSpec& s : {WaveSpec{2, 16, 44100, 40000, 0}, WaveSpec{1, 8, 8000, 30000, 0},
                              WaveSpec{2, 24, 48000, 30000, 0}}) {
        SCOPED_TRACE(s.bits);
        const Bytes wave = makeWave(s);
        Bytes stored;
        ASSERT_TRUE(compress(write("r.wav", wave), 4, &stored));
        const size_t flacStart = 4 + 44 + 4;
        ASSERT_EQ(std::memcmp(stored.data() + flacStart, "fLaC", 4), 0);
        write("r.flac", Bytes(stored.begin() + flacStart, stored.end()));
        const std::string cmd = "flac -s -d -f --force-raw-format --endian=little --sign=signed -o '" +
                                (dir_ / "r.raw").string() + "' '" + (dir_ / "r.flac").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Bytes raw = readFile(dir_ / "r.raw");
        if (s.bits == 8)
            for (uint8_t& b : raw) b ^= 0x80;  // raw 8-bit from flac is signed, wave 8-bit unsigned
        EXPECT_TRUE(raw == Bytes(wave.begin() + 44, wave.end()));
    }
}

// Every wave file whose header is not the canonical PCM one is refused, so the host stores it
// by another method.
TEST_F(WaveCodec, RefusesEverythingButCanonicalPcm) {
    const Bytes good = makeWave({2, 16, 44100, 3000, 0});
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    Bytes extraChunk = good;  // a LIST chunk between fmt and data
    {
        Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
        extraChunk.insert(extraChunk.begin() + 36, list.begin(), list.end());
        const uint32_t riff = uint32_t(extraChunk.size() - 8);
        std::memcpy(extraChunk.data() + 4, &riff, 4);
    }
    Bytes padded = makeWave({1, 8, 8000, 3001, 0});  // odd data length plus its pad byte
    padded.push_back(0);
    {
        const uint32_t riff = uint32_t(padded.size() - 8);
        std::memcpy(padded.data() + 4, &riff, 4);
    }
    Bytes truncated = good;
    truncated.resize(good.size() - 100);
    Bytes trailing = good;  // data length disagrees with the file size
    trailing.insert(trailing.end(), 16, 0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"extra chunk", extraChunk},
        {"pad byte", padded},
        {"float", patched(20, {3, 0})},
        {"ADPCM", patched(20, {2, 0})},
        {"extensible", patched(20, {0xFE, 0xFF})},
        {"32 bit", makeWave({2, 32, 44100, 3000, 0})},
        {"12 bit", patched(34, {12, 0})},
        {"9 channels", patched(22, {9, 0})},
        {"no channels", patched(22, {0, 0})},
        {"block align wrong", patched(32, {3, 0})},
        {"sample rate 0", patched(24, {0, 0, 0, 0})},
        {"fmt size 18", patched(16, {18, 0})},
        {"truncated", truncated},
        {"trailing bytes", trailing},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
        {"no whole frame", makeWave({2, 16, 44100, 0, 3})},
        {"header only", Bytes(good.begin(), good.begin() + 43)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stored;
        EXPECT_FALSE(compress(write("r.wav", c.bytes), 3, &stored));
    }
    Bytes stored;
    EXPECT_FALSE(compress((dir_ / "missing.wav").string(), 3, &stored));
    EXPECT_EQ(CompressFile(nullptr, collect), 0);
}

TEST_F(WaveCodec, HostStopEndsCompressionAsFailure) {
    const std::string path = write("s.wav", makeWave({2, 16, 44100, 400000, 0}));
    Bytes stored;
    stopAfter() = 1;
    EXPECT_FALSE(compress(path, 1, &stored));
    stopAfter() = -1;
}

// Damaged stored streams fail cleanly and never yield more than the header announces.
TEST_F(WaveCodec, DamagedStreamsFailWithoutOverrun) {
    const Bytes wave = makeWave({2, 16, 44100, 30000, 2});
    Bytes stored;
    ASSERT_TRUE(compress(write("d.wav", wave), 3, &stored));
    const size_t limit = wave.size() + 44;
    Bytes out;
    for (size_t cut : {size_t(0), size_t(3), size_t(50), size_t(60), stored.size() / 2, stored.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(decompress(Bytes(stored.begin(), stored.begin() + long(cut)), &out));
        EXPECT_LE(out.size(), limit);
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        Bytes bad = stored;
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
        decompress(bad, &out);
        EXPECT_LE(out.size(), size_t(0xFFFFFFFFu) + 88);
        if (std::equal(bad.begin(), bad.begin() + 52, stored.begin())) {
            EXPECT_LE(out.size(), limit);
        }
    }
    Bytes wrongTail = stored;
    wrongTail[48] = 3;  // tail length disagreeing with the header
    EXPECT_FALSE(decompress(wrongTail, &out));
}

}  // namespace
