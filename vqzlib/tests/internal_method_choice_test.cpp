// The method chain as a table: for a file name, size, level and image mode, and a script of which
// attempts succeed, the attempts made in order (method/option) and the one that stored the file.
#include "vqzlib/method_choice.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace norvane::vqz;

namespace {

// "m/o" per codec attempt, "store" for the store copier; '!' marks the one that succeeded.
struct Case {
    const char* file;
    int64_t size;
    int level;
    int imageMode;
    std::set<std::string> succeeds;  // attempts ("m/o" or "store") that succeed
    const char* expected;
    bool tiffProbe = false;
    bool bitmap24 = false;
    const char* errorAt = "";  // an attempt that goes wrong unexpectedly
};

std::string name(const Attempt& a) {
    return a.storeCopier ? "store" : std::to_string(a.method) + "/" + std::to_string(a.option);
}

std::string runCase(const Case& c, int* probeCalls, Attempt* stored) {
    ChoiceInput in;
    in.upperExt = upperExtension(c.file);
    in.size = c.size;
    in.level = static_cast<uint8_t>(c.level);
    in.imageMode = c.imageMode;
    in.tiffProbeSaysImage = [&] {
        ++*probeCalls;
        return c.tiffProbe;
    };
    in.bitmapHas24Bits = [&] { return c.bitmap24; };
    std::ostringstream trail;
    const auto result = runMethodChain(in, [&](const Attempt& a) {
        trail << (trail.tellp() > 0 ? " " : "") << name(a);
        if (name(a) == c.errorAt) return AttemptResult::Error;
        return c.succeeds.count(name(a)) ? AttemptResult::Succeeded : AttemptResult::Failed;
    });
    if (result) {
        trail << "!";
        *stored = *result;
    }
    return trail.str();
}

}  // namespace

TEST(MethodChoice, ChainTable) {
    constexpr int64_t kSmall = 100000, kLarge = 300000;
    const std::set<std::string> all = {"store", "1/1", "1/2", "2/2", "2/3", "2/4", "3/1", "3/2", "3/3",
                                       "4/2", "4/3", "4/4", "5/2", "5/3", "5/4", "6/1", "6/3"};
    const Case cases[] = {
        // level 0 stores every file, whatever its extension
        {"a.txt", kSmall, 0, 0, all, "store!"},
        {"a.bmp", kLarge, 0, 1, all, "store!"},
        // a: text list, option L+1; the substring rule puts ".CP" and ".H" there
        {"a.txt", kLarge, 2, 0, all, "2/3!"},
        {"notes.cp", kLarge, 1, 0, all, "2/2!"},
        {"x.H", kLarge, 3, 0, all, "2/4!"},
        // b: already compressed -> store copier
        {"a.ZIP", kLarge, 3, 0, all, "store!"},
        {"a.a", kLarge, 3, 0, all, "2/4!"},  // ".A" is in the archive list, but ".ASP" puts it in the text list first
        // c: small files go to LZMA option 2, the picture rule comes after
        {"p.jpg", kSmall, 2, 0, all, "1/2!"},
        {"p.jpg", kLarge, 2, 0, all, "5/3!"},
        {"p.jpg", kLarge, 1, 1, all, "3/1!"},
        {"p.jpg", kSmall, 1, 1, {"3/2"}, "1/2 3/2!"},  // c tried and failed: the image codec gets 2
        // any ".BMP" skips c; without image mode: block-sorting, 3 for 24 bits, 1 otherwise
        {"b.bmp", kSmall, 2, 0, all, "6/3!", false, true},
        {"b.BMP", kSmall, 2, 0, all, "6/1!", false, false},
        {"b.bmp", kSmall, 2, 1, all, "3/2!"},
        {"b.bm", kSmall, 2, 0, all, "1/2!"},  // ".BM" is not ".BMP"
        // ".TIF": the probe decides, and is asked only when the chain gets there
        {"t.tif", kLarge, 3, 0, all, "3/3!", true},
        {"t.tif", kLarge, 3, 0, all, "5/4!", false},
        // e: wave, then the block-sorting list, then deflate
        {"s.wav", kLarge, 1, 0, all, "4/2!"},
        {"s.wav", kLarge, 1, 0, {"6/1"}, "4/2 6/1!"},
        {"s.wav", kLarge, 1, 0, {"5/2"}, "4/2 6/1 5/2!"},
        // f: office list, LZMA option 1; g: block-sorting list
        {"r.doc", kLarge, 2, 0, all, "1/1!"},
        {"r.psd", kLarge, 2, 0, all, "6/1!"},
        // h: nothing else applies, or nothing succeeded
        {"movie.mkv", kLarge, 2, 0, all, "5/3!"},
        {"Makefile", kLarge, 2, 0, all, "5/3!"},
        {"Makefile", kSmall, 2, 0, all, "1/2!"},
        {"x.p", kLarge, 1, 0, {}, "2/2 5/2 1/1 6/1 5/2"},  // ".P" is in four lists; all fail
        // an unexpected error goes straight to deflate
        {"a.txt", kSmall, 2, 0, all, "2/3 5/3!", false, false, "2/3"},
    };
    for (const Case& c : cases) {
        int probeCalls = 0;
        Attempt stored;
        EXPECT_EQ(runCase(c, &probeCalls, &stored), c.expected) << c.file << " size " << c.size << " level " << c.level;
        if (std::string(c.expected).find('!') != std::string::npos) {
            EXPECT_EQ(stored.headerLevel, stored.storeCopier ? 0 : c.level) << c.file;
        }
    }
}

TEST(MethodChoice, TiffProbeIsAskedOnlyWhenThePictureRuleIsReached) {
    int probeCalls = 0;
    Attempt stored;
    const std::set<std::string> all = {"1/2", "3/2", "5/3"};
    runCase({"small.tif", 1000, 2, 0, all, ""}, &probeCalls, &stored);
    EXPECT_EQ(probeCalls, 0);  // LZMA took it first
    runCase({"large.TIF", 300000, 2, 1, all, ""}, &probeCalls, &stored);
    EXPECT_EQ(probeCalls, 1);  // asked even with image mode on
}

TEST(MethodChoice, ExtensionsAndLists) {
    EXPECT_EQ(upperExtension("/a/b.c/Name.TxT"), ".TXT");
    EXPECT_EQ(upperExtension("/a/b.c/README"), "");
    EXPECT_EQ(upperExtension("trailing."), "");
    EXPECT_TRUE(inList(".CP", kTextList));
    EXPECT_TRUE(inList(".A", kCompressedList));
    EXPECT_FALSE(inList("", kTextList));
    EXPECT_FALSE(inList(".TXTX", kTextList));
}
