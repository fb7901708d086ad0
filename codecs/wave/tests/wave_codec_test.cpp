// The wave codec through its two exports: byte-exact round trips of every layout it takes (made
// here and made by sox and espeak-ng, canonical or with extra chunks and odd sizes), FLAC streams
// of earlier versions still decoding, refusal of sound it cannot code, and clean failure on
// damaged stored streams.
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

// Streams of earlier versions ("NWV1": header, tail, FLAC frames) still decode.
TEST_F(WaveCodec, FlacStreamsOfEarlierVersionsStillDecode) {
    if (std::system("flac --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "flac missing";
    for (const WaveSpec& s : {WaveSpec{2, 16, 44100, 40000, 0}, WaveSpec{1, 8, 8000, 30000, 0},
                              WaveSpec{2, 24, 48000, 30000, 0}}) {
        SCOPED_TRACE(s.bits);
        const Bytes wave = makeWave(s);
        Bytes raw(wave.begin() + 44, wave.end());
        if (s.bits == 8)
            for (uint8_t& b : raw) b ^= 0x80;  // flac takes 8-bit samples signed
        write("r.raw", raw);
        const std::string cmd = "flac -s -8 -f --force-raw-format --endian=little --sign=signed --channels=" +
                                std::to_string(s.channels) + " --bps=" + std::to_string(s.bits) +
                                " --sample-rate=" + std::to_string(s.rate) + " -o '" + path("r.flac") + "' '" +
                                path("r.raw") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Bytes stored = {'N', 'W', 'V', '1'};
        stored.insert(stored.end(), wave.begin(), wave.begin() + 44);
        putLe(stored, 0, 4);  // no tail
        const Bytes flac = readFile(dir_ / "r.flac");
        stored.insert(stored.end(), flac.begin(), flac.end());
        Bytes decoded;
        ASSERT_TRUE(decompress(stored, &decoded));
        EXPECT_TRUE(waveFix(decoded) == wave);
    }
}

// Wave files whose layout departs from the canonical header are still taken and restored byte
// for byte; sound the codec cannot code (float, ADPCM, 32 or 12 bits, 9 channels...) is
// refused, so the host stores it by another method.
TEST_F(WaveCodec, TakesEveryIntegerPcmLayoutAndRefusesTheRest) {
    const Bytes good = makeWave({2, 16, 44100, 3000, 0});
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    Bytes extraChunk = good;  // a LIST chunk between fmt and data, and one after the data
    {
        Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
        extraChunk.insert(extraChunk.begin() + 36, list.begin(), list.end());
        extraChunk.insert(extraChunk.end(), list.begin(), list.end());
    }
    Bytes padded = makeWave({1, 8, 8000, 3001, 0});  // odd data length plus its pad byte
    padded.push_back(0);
    Bytes truncated = good;  // the data chunk claims more than the file holds
    truncated.resize(good.size() - 101);
    Bytes trailing = good;
    trailing.insert(trailing.end(), 16, 0x5A);
    Bytes extensible = good;  // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format
    {
        const Bytes fmt = {'f', 'm', 't', ' ', 40, 0, 0, 0, 0xFE, 0xFF, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                           4, 0, 16, 0, 22, 0, 16, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0,
                           0xAA, 0, 0x38, 0x9B, 0x71};
        extensible.erase(extensible.begin() + 12, extensible.begin() + 36);
        extensible.insert(extensible.begin() + 12, fmt.begin(), fmt.end());
    }
    const struct {
        const char* what;
        Bytes bytes;
    } taken[] = {
        {"extra chunks", extraChunk}, {"pad byte", padded},          {"truncated data", truncated},
        {"trailing bytes", trailing}, {"extensible PCM", extensible}, {"sample rate 0", patched(24, {0, 0, 0, 0})},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.what);
        expectRoundTrip(write("t.wav", c.bytes));
    }
    const struct {
        const char* what;
        Bytes bytes;
    } refused[] = {
        {"float", patched(20, {3, 0})},
        {"ADPCM", patched(20, {2, 0})},
        {"extensible float", patched(20, {0xFE, 0xFF})},
        {"32 bit", makeWave({2, 32, 44100, 3000, 0})},
        {"12 bit", patched(34, {12, 0})},
        {"9 channels", patched(22, {9, 0})},
        {"no channels", patched(22, {0, 0})},
        {"block align wrong", patched(32, {3, 0})},
        {"fmt chunk cut short", patched(16, {12, 0})},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
        {"not WAVE", patched(8, {'A', 'V', 'I', ' '})},
        {"no whole frame", makeWave({2, 16, 44100, 0, 3})},
        {"header only", Bytes(good.begin(), good.begin() + 43)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Bytes stored;
        EXPECT_FALSE(compress(write("r.wav", c.bytes), 3, &stored));
    }
    Bytes stored;
    EXPECT_FALSE(compress((dir_ / "missing.wav").string(), 3, &stored));
    EXPECT_EQ(CompressFile(nullptr, collect), 0);
}

// The host hears from the codec every few milliseconds, between the pieces of output too.
TEST_F(WaveCodec, HostStopEndsCompressionAsFailure) {
    const Bytes wave = makeWave({2, 16, 44100, 400000, 0});
    const std::string path = write("s.wav", wave);
    Bytes stored;
    stopAfter() = 1;
    EXPECT_FALSE(compress(path, 1, &stored));
    EXPECT_LT(stored.size(), wave.size() / 4);  // the stop came early in the file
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
        if (std::equal(bad.begin(), bad.begin() + 70, stored.begin())) {  // header and prefix intact
            EXPECT_LE(out.size(), limit);
        }
    }
    Bytes wrongPrefix = stored;
    wrongPrefix[14] = 0xFF;  // a prefix longer than the stream
    EXPECT_FALSE(decompress(wrongPrefix, &out));
}

}  // namespace
