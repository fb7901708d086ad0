// The image codec through its exports, on pictures made by ImageMagick and by hand: JPEG and TIFF
// come back byte for byte (and the TIFF probe agrees with the codec), bitmaps and PNGs come back
// in the same format and layout with their pixels close (exact for palettes and alpha), anything
// else is refused, a stop from the host ends the coding, and damaged stored streams fail cleanly.
#include "common/testing/codec_harness.h"

#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using norvane::testing::Bytes;
using norvane::testing::readFile;

namespace {

uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Pixels {
    int width = 0, height = 0;
    Bytes rgba;
};

class ImageCodec : public norvane::testing::CodecTest {
protected:
    void SetUp() override {
        CodecTest::SetUp();
        if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
        // A smooth 8-bit picture with structure in every channel; odd sizes exercise row padding.
        ASSERT_TRUE(magick("-size 97x61 -seed 5 plasma:fractal -blur 0x1.5 -depth 8 '" +
                           path("base.png") + "'"));
    }

    bool magick(const std::string& args) {
        return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
    }
    // base.png converted with these options into name (ImageMagick output format prefix included).
    // (An empty format names a file made beforehand.)
    std::string make(const std::string& name, const std::string& options, const std::string& format) {
        const std::string out = path(name);
        if (format.empty()) return out;
        EXPECT_TRUE(magick("'" + path("base.png") + "' " + options + " " + format + ":'" + out + "'"))
            << name;
        return out;
    }

    // The picture as 8-bit RGBA, through ImageMagick; width 0 when it cannot read it.
    Pixels pixelsOf(const std::string& file) {
        Pixels p;
        const std::string raw = path("pixels.rgba");
        FILE* f = popen(("identify -format '%w %h\\n' '" + file + "[0]' 2>/dev/null").c_str(), "r");
        if (!f) return p;
        if (std::fscanf(f, "%d %d", &p.width, &p.height) != 2) p.width = 0;
        pclose(f);
        if (p.width == 0 || !magick("'" + file + "[0]' -depth 8 rgba:'" + raw + "'")) return {};
        p.rgba = readFile(raw);
        return p;
    }

    static double psnr(const Pixels& a, const Pixels& b) {
        double se = 0;
        size_t n = 0;
        for (size_t i = 0; i < a.rgba.size(); ++i) {
            if (i % 4 == 3) continue;
            const double d = double(a.rgba[i]) - b.rgba[i];
            se += d * d;
            ++n;
        }
        return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / double(n)));
    }
    static bool alphaEqual(const Pixels& a, const Pixels& b) {
        for (size_t i = 3; i < a.rgba.size(); i += 4)
            if (a.rgba[i] != b.rgba[i]) return false;
        return true;
    }

    // Compresses and decompresses; the restored file (written as restoredName).
    std::string roundTrip(const std::string& file, const std::string& restoredName, int option = 3,
                          Bytes* storedOut = nullptr) {
        Bytes stored, restored;
        EXPECT_TRUE(compress(file, option, &stored)) << file;
        EXPECT_TRUE(decompress(stored, &restored)) << file;
        if (storedOut) *storedOut = stored;
        return write(restoredName, restored);
    }

    int32_t probe(const std::string& file) {
        int32_t takeIt = 7;
        ProbeTiff(file.c_str(), &takeIt);
        return takeIt;
    }
};

TEST_F(ImageCodec, JpegsComeBackByteForByte) {
    const struct {
        const char* name;
        const char* options;
    } cases[] = {
        {"baseline.jpg", "-quality 90"},
        {"progressive.jpg", "-quality 85 -interlace JPEG"},
        {"grey.jpg", "-colorspace Gray -quality 80"},
        {"444.jpg", "-sampling-factor 1x1 -quality 95"},
        {"comment.jpg", "-set comment 'kept as it was' -quality 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Large enough for the recompression to outweigh its container.
        const std::string file = make(c.name, std::string("-resize 480x300! ") + c.options, "JPEG");
        Bytes stored, restored;
        ASSERT_TRUE(compress(file, 3, &stored));
        EXPECT_LT(stored.size(), readFile(file).size());
        ASSERT_TRUE(decompress(stored, &restored, true));
        EXPECT_TRUE(restored == readFile(file));
    }
    // Bytes after the end-of-image marker must come back too, or the file must be refused.
    Bytes trailing = readFile(path("baseline.jpg"));
    trailing.insert(trailing.end(), {'t', 'a', 'i', 'l', 0, 1, 2});
    Bytes stored, restored;
    if (compress(write("trailing.jpg", trailing), 3, &stored)) {
        ASSERT_TRUE(decompress(stored, &restored));
        EXPECT_TRUE(restored == trailing);
    }
    // CMYK JPEGs cannot be rebuilt exactly by libjxl: refused.
    EXPECT_FALSE(compress(make("cmyk.jpg", "-colorspace CMYK", "JPEG"), 3, &stored));
}

TEST_F(ImageCodec, TakenTiffsComeBackByteForByteAndTheProbeAgrees) {
    const struct {
        const char* name;
        const char* options;
    } taken[] = {
        {"rgb.tif", "-depth 8 -compress none"},
        {"grey.tif", "-depth 8 -colorspace Gray -compress none"},
        {"rgba.tif", "-depth 8 -alpha set -channel A -fx i/w +channel -compress none"},
        {"greyalpha.tif", "-depth 8 -colorspace Gray -alpha set -channel A -fx j/h +channel -compress none"},
        {"palette.tif", "-depth 8 -type palette -compress none"},
        {"bigendian.tif", "-depth 8 -endian MSB -compress none"},
        {"strips.tif", "-depth 8 -define tiff:rows-per-strip=5 -compress none"},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, c.options, "TIFF");
        EXPECT_EQ(probe(file), 1);
        Bytes stored, restored;
        ASSERT_TRUE(compress(file, 2, &stored));
        EXPECT_LT(stored.size(), readFile(file).size());
        ASSERT_TRUE(decompress(stored, &restored, false, "x.TIF"));
        EXPECT_TRUE(restored == readFile(file));
    }
    const struct {
        const char* name;
        const char* options;
    } refused[] = {
        {"lzw.tif", "-depth 8 -compress lzw"},
        {"jpeg.tif", "-depth 8 -compress jpeg"},
        {"cmyk.tif", "-depth 8 -colorspace CMYK -compress none"},
        {"deep.tif", "-depth 16 -compress none"},
        {"tiled.tif", "-depth 8 -define tiff:tile-geometry=32x32 -compress none"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, c.options, "TIFF");
        EXPECT_EQ(probe(file), 0);
        Bytes stored;
        EXPECT_FALSE(compress(file, 3, &stored));
    }
    const std::string base = path("base.png");
    ASSERT_TRUE(magick("'" + base + "' '" + base + "' -depth 8 -compress none TIFF:'" +
                       path("pages.tif") + "'"));
    Bytes truncated = readFile(path("rgb.tif"));
    truncated.resize(truncated.size() / 2);
    for (const std::string& file : {path("pages.tif"), write("cut.tif", truncated),
                                    path("missing.tif")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(probe(file), 0);
        Bytes stored;
        EXPECT_FALSE(compress(file, 3, &stored));
    }
}

// Bitmaps keep every byte around the pixel rows; palette indices come back exactly and true
// colour within a visually lossless margin.
TEST_F(ImageCodec, BitmapsKeepTheirHeaderAndPixels) {
    const struct {
        const char* name;
        const char* options;
        const char* format;
        bool exact;
    } cases[] = {
        {"1bit.bmp", "-monochrome -compress none", "BMP3", true},
        {"4bit.bmp", "-colors 16 -type palette -compress none", "BMP3", true},
        {"8bit.bmp", "-colors 200 -type palette -compress none", "BMP3", true},
        {"24bit.bmp", "-type truecolor", "BMP3", false},
        {"32bit.bmp", "-alpha set -channel A -fx i/w +channel -type TrueColorAlpha", "BMP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, c.options, c.format);
        const Bytes original = readFile(file);
        Bytes stored;
        const Bytes restored = readFile(roundTrip(file, std::string("re-") + c.name, 3, &stored));
        ASSERT_EQ(restored.size(), original.size());
        const uint32_t pixelOffset = norvane::loadLe32(original.data() + 10);
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + pixelOffset, restored.begin()));
        const Pixels a = pixelsOf(file), b = pixelsOf(path(std::string("re-") + c.name));
        ASSERT_GT(b.width, 0) << "ImageMagick cannot read the restored bitmap";
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(alphaEqual(a, b));
        if (c.exact) {
            EXPECT_TRUE(restored == original);
        } else {
            EXPECT_GE(psnr(a, b), 35.0);
            EXPECT_LT(stored.size() * 3, original.size());
        }
    }
    // A lower option keeps more detail: larger, closer.
    Bytes fine, coarse;
    const std::string file = path("24bit.bmp");
    const Pixels original = pixelsOf(file);
    const double finePsnr = psnr(original, pixelsOf(roundTrip(file, "fine.bmp", 1, &fine)));
    const double coarsePsnr = psnr(original, pixelsOf(roundTrip(file, "coarse.bmp", 4, &coarse)));
    EXPECT_GT(fine.size(), coarse.size());
    EXPECT_GT(finePsnr, coarsePsnr);
}

// A hand-made top-down 4-bit bitmap whose rows end in stray bits and non-zero padding, with
// bytes after the pixel rows: all of it comes back.
TEST_F(ImageCodec, BitmapRowEndsAndTrailingBytesAreKept) {
    const uint32_t width = 13, height = 9, stride = 8;  // 52 bits of pixels, 12 bits slack
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    put(14 + 40 + 64, 4);  // pixel offset
    put(40, 4);
    put(width, 4);
    put(uint32_t(-int32_t(height)), 4);  // top-down
    put(1, 2);
    put(4, 2);
    put(0, 4);
    put(stride * height, 4);
    put(2835, 4);
    put(2835, 4);
    put(16, 4);
    put(0, 4);
    for (uint32_t i = 0; i < 16; ++i) put(i * 0x0F0F0F, 4);
    std::mt19937 rng(11);
    for (uint32_t i = 0; i < stride * height; ++i) b.push_back(uint8_t(rng()));
    b.insert(b.end(), {'e', 'n', 'd'});
    const uint32_t size = uint32_t(b.size());
    std::memcpy(&b[2], &size, 4);

    const std::string file = write("handmade.bmp", b);
    EXPECT_TRUE(readFile(roundTrip(file, "re-handmade.bmp")) == b);
}

TEST_F(ImageCodec, UnusualBitmapsAreRefused) {
    Bytes stored;
    for (const std::string& file : {
             make("rle.bmp", "-colors 200 -type palette", "BMP3"),  // run-length coded
             make("565.bmp", "-define bmp:subtype=RGB565", "BMP"),
             make("os2.bmp", "", "BMP2"),
         }) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(compress(file, 3, &stored));
    }
    Bytes cut = readFile(make("cut.bmp", "-type truecolor", "BMP3"));
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(compress(write("cut.bmp", cut), 3, &stored));
}

// PNGs come back as valid PNGs of the same size, colour type and depth, without interlacing,
// with their other chunks; palettes, low depths and alpha exactly.
TEST_F(ImageCodec, PngsKeepTheirLayoutAndChunks) {
    const struct {
        const char* name;
        const char* options;
        const char* format;
        bool exact;
    } cases[] = {
        {"grey.png", "-colorspace Gray -define png:color-type=0 -define png:bit-depth=8", "PNG", false},
        {"rgb.png", "-set comment 'kept text'", "PNG24", false},
        {"rgba.png", "-alpha set -channel A -fx i/w +channel", "PNG32", false},
        {"greyalpha.png", "-colorspace Gray -alpha set -channel A -fx j/h +channel -define png:color-type=4", "PNG", false},
        {"interlaced.png", "-interlace PNG", "PNG24", false},
        {"palette8.png", "-colors 100", "PNG8", true},
        {"palette4.png", "-colors 12 -define png:bit-depth=4 -define png:color-type=3", "PNG", true},
        {"grey2.png", "-colorspace Gray -define png:bit-depth=2 -define png:color-type=0", "PNG", true},
        {"mono.png", "-monochrome", "PNG", true},
        {"drawing.png", "", "", true},
    };
    // Sharp-edged drawing: approximated pixels would deflate worse than the original ones, so
    // the codec keeps them exact rather than restore a longer file.
    ASSERT_TRUE(magick("-size 320x120 xc:white -fill black -draw 'line 10,10 300,100' "
                       "-draw 'circle 60,60 80,80' -fill red -draw 'rectangle 200,70 300,110' "
                       "PNG24:'" + path("drawing.png") + "'"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, c.options, c.format);
        const Bytes original = readFile(file);
        const Bytes restored = readFile(roundTrip(file, std::string("re-") + c.name));
        ASSERT_GT(restored.size(), 33u);
        EXPECT_LE(restored.size(), original.size());
        // IHDR: same size, depth and colour type; interlacing off.
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + 26, restored.begin()));
        EXPECT_EQ(restored[28], 0);
        const Pixels a = pixelsOf(file), b = pixelsOf(path(std::string("re-") + c.name));
        ASSERT_GT(b.width, 0) << "ImageMagick cannot read the restored PNG";
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(alphaEqual(a, b));
        if (c.exact) EXPECT_EQ(a.rgba, b.rgba);
        else EXPECT_GE(psnr(a, b), 35.0);
    }
    const Bytes withText = readFile(path("re-rgb.png"));
    EXPECT_NE(std::search(withText.begin(), withText.end(), std::begin("kept text"),
                          std::end("kept text") - 1),
              withText.end());
}

TEST_F(ImageCodec, UnusualPngsAreRefused) {
    Bytes stored;
    EXPECT_FALSE(compress(make("deep.png", "", "PNG48"), 3, &stored));
    const Bytes good = readFile(make("good.png", "", "PNG24"));
    Bytes badCrc = good;
    badCrc[29] ^= 1;  // last byte of the IHDR check
    Bytes cut = good;
    cut.resize(good.size() - 20);
    // An animation control chunk (with a valid check) after IHDR.
    Bytes animated(good.begin(), good.begin() + 33);
    const uint8_t actl[] = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 1, 0, 0, 0, 0};
    animated.insert(animated.end(), std::begin(actl), std::end(actl));
    uint32_t crc = 0xFFFFFFFF;  // CRC-32 over type and data
    for (size_t i = 4; i < sizeof actl; ++i) {
        crc ^= actl[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 3; i >= 0; --i) animated.push_back(uint8_t(crc >> (8 * i)));
    animated.insert(animated.end(), good.begin() + 33, good.end());
    for (const auto& [name, bytes] : {std::pair{"crc.png", badCrc}, {"cut.png", cut},
                                      {"animated.png", animated}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(compress(write(name, bytes), 3, &stored));
    }
    EXPECT_EQ(be32(animated, 37), 0x6163544Cu);  // the fixture has its chunk where meant
}

TEST_F(ImageCodec, OtherFilesAreRefused) {
    Bytes stored;
    EXPECT_FALSE(compress(write("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}), 3, &stored));
    EXPECT_FALSE(compress(write("empty.png", Bytes{}), 3, &stored));
    EXPECT_FALSE(compress(make("picture.gif", "", "GIF"), 3, &stored));
    EXPECT_FALSE(compress(path("missing.jpg"), 3, &stored));
    EXPECT_EQ(ProbeTiff(nullptr, nullptr), 0);
}

// libjxl codes and decodes a picture in one call; the host hears from the codec meanwhile (at
// once, then every few milliseconds), and a stop ends the call there, before any output byte.
TEST_F(ImageCodec, HostStopEndsCodingAsFailure) {
    ASSERT_TRUE(magick("-size 1200x900 -seed 4 plasma:fractal -quality 92 '" + path("large.jpg") + "'"));
    const std::pair<std::string, int> cases[] = {{make("stop.jpg", "", "JPEG"), 0}, {path("large.jpg"), 1}};
    for (const auto& [file, accepted] : cases) {
        SCOPED_TRACE(file);
        Bytes stored;
        stopAfter() = accepted;
        EXPECT_FALSE(compress(file, 3, &stored));
        EXPECT_TRUE(stored.empty());
        stopAfter() = -1;
    }
    Bytes stored, restored;
    ASSERT_TRUE(compress(path("large.jpg"), 3, &stored));
    stopAfter() = 1;
    EXPECT_FALSE(decompress(stored, &restored));
    EXPECT_TRUE(restored.empty());
    stopAfter() = -1;
}

// Truncated or altered stored streams of every kind fail or yield a bounded file; never crash.
TEST_F(ImageCodec, DamagedStoredStreamsFailCleanly) {
    const std::string files[] = {
        make("d.jpg", "-quality 80", "JPEG"),
        make("d.bmp", "-type truecolor", "BMP3"),
        make("d.png", "-alpha set -channel A -fx i/w +channel", "PNG32"),
        make("d.tif", "-depth 8 -compress none", "TIFF"),
    };
    std::mt19937 rng(3);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Bytes stored, out;
        ASSERT_TRUE(compress(file, 1, &stored));
        for (size_t cut : {size_t(0), size_t(4), size_t(5), size_t(9), size_t(30), stored.size() / 2,
                           stored.size() - 1})
            EXPECT_FALSE(decompress(Bytes(stored.begin(), stored.begin() + long(cut)), &out)) << cut;
        for (int i = 0; i < 60; ++i) {
            Bytes bad = stored;
            bad[5 + rng() % (bad.size() - 5)] ^= uint8_t(1 + rng() % 255);
            if (decompress(bad, &out)) {
                EXPECT_LT(out.size(), size_t(64) << 20);
            }
        }
    }
    // A raster record that claims a huge picture is refused before anything is allocated.
    Bytes stored;
    ASSERT_TRUE(compress(path("d.tif"), 1, &stored));
    Bytes huge = stored;
    const uint32_t big = 60000;
    std::memcpy(&huge[5], &big, 4);  // the TIFF's recorded file size
    Bytes out;
    EXPECT_FALSE(decompress(huge, &out));
}

}  // namespace
