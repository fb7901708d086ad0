// Pictures through libVqzLib. In the exact mode only TIFFs the probe accepts reach the image codec
// (method 3) and come back byte for byte; in the image mode JPEGs come back byte for byte too,
// while bitmaps and PNGs come back as the same kind of file, no longer than the original, with
// pixels within a visually lossless margin. Pictures the codec refuses are stored unchanged.
#include "common/testing/codec_harness.h"
#include "common/testing/vqz_roundtrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using norvane::testing::Bytes;
using norvane::testing::readFile;

namespace {

class PicturesThroughVqz : public norvane::testing::CodecTest {
protected:
    void SetUp() override {
        CodecTest::SetUp();
        if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
        // Large enough that no file falls under the 200 KiB small-file limit.
        ASSERT_TRUE(magick("-size 640x400 -seed 9 plasma:fractal -blur 0x1 -depth 8 '" +
                           path("base.png") + "'"));
    }
    bool magick(const std::string& args) {
        return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
    }
    // base.png converted with the options, in the ImageMagick output format.
    std::string make(const std::string& name, const std::string& options, const std::string& format) {
        EXPECT_TRUE(magick("'" + path("base.png") + "' " + options + " " + format + ":'" +
                           path(name) + "'"))
            << name;
        return path(name);
    }
    // PSNR over RGB between two pictures ImageMagick reads; -1 when one cannot be read.
    double psnr(const std::string& a, const std::string& b) {
        FILE* f = popen(("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1").c_str(), "r");
        if (!f) return -1;
        char text[64] = {};
        const bool read = std::fgets(text, sizeof text, f) != nullptr;
        pclose(f);
        if (!read) return -1;
        const std::string s(text);
        return s.rfind("inf", 0) == 0 ? 99.0 : std::atof(text);
    }
    bool identifies(const std::string& file) {
        return std::system(("identify '" + file + "' >/dev/null 2>&1").c_str()) == 0;
    }
};

TEST_F(PicturesThroughVqz, ExactModeSendsOnlyTakenTiffsToTheImageCodec) {
    const std::vector<std::string> files = {
        make("plain.tif", "-compress none", "TIFF"),
        make("lzw.tif", "-compress lzw", "TIFF"),
        make("photo.jpg", "-resize 1280x800 -quality 95", "JPEG"),
    };
    const auto entries = norvane::testing::packAndUnpack(path("exact.vqz"), files, 2, 0, path("out"));
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(readFile(path("out/" + name)), readFile(file));
        EXPECT_EQ(entries.at(name).method == 3, name == "plain.tif");
    }
    EXPECT_LT(entries.at("plain.tif").packedSize * 2, entries.at("plain.tif").originalSize);
}

TEST_F(PicturesThroughVqz, ImageModeRestoresEveryPicture) {
    const std::vector<std::string> files = {
        make("photo.jpg", "-resize 1280x800 -quality 95", "JPEG"),
        make("plain.tif", "-compress none", "TIFF"),
        make("lzw.tif", "-compress lzw", "TIFF"),            // refused: stored another way
        make("true.bmp", "-type truecolor", "BMP3"),
        make("palette.bmp", "-colors 180 -type palette -compress none", "BMP3"),
        make("rle.bmp", "-colors 180 -type palette", "BMP3"),  // refused: run-length coded
        make("photo.png", "", "PNG24"),
        make("alpha.png", "-alpha set -channel A -fx i/w +channel", "PNG32"),
    };
    for (int level : {2}) {  // the codec's own tests cover every option
        SCOPED_TRACE(level);
        const std::string out = path("out" + std::to_string(level));
        const auto entries = norvane::testing::packAndUnpack(path("image.vqz"), files, level, 1, out);
        ASSERT_EQ(entries.size(), files.size());
        for (const std::string& file : files) {
            const std::string name = std::filesystem::path(file).filename().string();
            SCOPED_TRACE(name);
            const auto& e = entries.at(name);
            const Bytes original = readFile(file), restored = readFile(out + "/" + name);
            EXPECT_EQ(e.originalSize, int32_t(original.size()));
            const bool refused = name == "lzw.tif" || name == "rle.bmp";
            EXPECT_EQ(e.method == 3, !refused);
            const bool lossy = name == "true.bmp" || name == "photo.png" || name == "alpha.png";
            if (!lossy) {
                EXPECT_EQ(restored, original);
                continue;
            }
            EXPECT_EQ(e.level, level);
            EXPECT_LT(e.packedSize * 4, e.originalSize);
            EXPECT_LE(restored.size(), original.size());
            EXPECT_TRUE(identifies(out + "/" + name));
            EXPECT_GE(psnr(file, out + "/" + name), 35.0);
        }
    }
}

}  // namespace
