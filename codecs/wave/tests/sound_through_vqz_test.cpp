// Wave files through libVqzLib: integer PCM sound (canonical or with extra chunks) goes to the
// wave codec (method 4) and comes back byte for byte after the library's header fix; a wave
// file the codec refuses (32-bit samples) is stored by another method, unchanged too.
#include "codecs/wave/tests/made_waves.h"
#include "common/testing/codec_harness.h"
#include "common/testing/vqz_roundtrip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using norvane::testing::Bytes;
using norvane::testing::readFile;

namespace {

class SoundThroughVqz : public norvane::testing::CodecTest {};

TEST_F(SoundThroughVqz, WaveFilesComeBackByteForByteAtEveryLevel) {
    // Above the small-file limit (200 KiB), below which LZMA is tried first.
    std::vector<std::string> files = {
        write("stereo16.wav", norvane::testing::makeWave({2, 16, 44100, 80000, 0})),
        write("mono8.wav", norvane::testing::makeWave({1, 8, 11025, 250000, 0})),
        write("six24.wav", norvane::testing::makeWave({6, 24, 48000, 15000, 5})),
    };
    const std::string sox = path("sox.wav"), speech = path("speech.wav");
    if (std::system(("sox -n -r 44100 -b 16 -c 2 '" + sox + "' synth 3 pluck C3 pluck G3 2>/dev/null").c_str()) == 0)
        files.push_back(sox);
    if (std::system(("espeak-ng -w '" + speech + "' 'Every byte of the wave file comes back. "
                     "The header goes last in the stored stream and first in the file again, "
                     "and the sound between is coded without loss.' 2>/dev/null").c_str()) == 0)
        files.push_back(speech);

    Bytes extraChunk = norvane::testing::makeWave({2, 16, 44100, 60000, 0});
    const uint8_t list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    extraChunk.insert(extraChunk.begin() + 36, std::begin(list), std::end(list));
    const uint32_t riff = uint32_t(extraChunk.size() - 8);
    std::memcpy(extraChunk.data() + 4, &riff, 4);
    files.push_back(write("listchunk.wav", extraChunk));
    files.push_back(write("wide32.wav", norvane::testing::makeWave({2, 32, 44100, 40000, 0})));  // refused

    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        const std::string out = path("out" + std::to_string(level));
        const auto entries = norvane::testing::packAndUnpack(path("sound.vqz"), files, level, 0, out);
        ASSERT_EQ(entries.size(), files.size());
        for (const std::string& file : files) {
            const std::string name = std::filesystem::path(file).filename().string();
            SCOPED_TRACE(name);
            const auto& e = entries.at(name);
            EXPECT_EQ(readFile(out + "/" + name), readFile(file));
            EXPECT_EQ(e.originalSize, int32_t(readFile(file).size()));
            if (name == "wide32.wav") {
                EXPECT_NE(e.method, 4);
            } else {
                EXPECT_EQ(e.method, 4);
                EXPECT_EQ(e.level, level);
                EXPECT_LT(e.packedSize, e.originalSize);
            }
        }
    }
}

}  // namespace
