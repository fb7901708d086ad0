// Round trips through the real codec libraries: a tree with every extension class (text, office,
// pictures, wave, 8- and 24-bit bitmaps, already compressed, empty, nested folders, names with
// spaces and Chinese characters) at every level and path mode comes back with the same bytes,
// times and read-only state.
#include "vqz_fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <utime.h>

using namespace vqztest;

namespace {

Bytes bitmap(int bitsPerPixel, size_t size, uint32_t seed) {
    Bytes b = textBytes(size, seed);  // pixel rows with some structure
    b.replace(0, 2, "BM");
    b[28] = static_cast<char>(bitsPerPixel);
    b[29] = 0;
    return b;
}

Bytes wave(size_t size) {
    Bytes w = Bytes("RIFF\0\0\0\0WAVEfmt ", 16) + Bytes(28, '\x01');
    for (size_t i = 0; w.size() < size; ++i) w += static_cast<char>((i * 7 + (i >> 5)) & 0xFF);
    return w;
}

// Relative path (under the tree) -> content. Names are unique so that path mode 1 can flatten.
const std::map<std::string, Bytes>& treeFiles() {
    static const std::map<std::string, Bytes> files = {
        {"readme.txt", textBytes(250000, 1)},
        {"main.cpp", textBytes(6000, 2)},
        {"report.doc", textBytes(220000, 3) + randomBytes(30000, 4)},
        {"pictures/photo.jpg", randomBytes(260000, 5)},
        {"pictures/icon.png", textBytes(9000, 6)},
        {"pictures/gray.bmp", bitmap(8, 120000, 7)},
        {"pictures/color.BMP", bitmap(24, 90000, 8)},
        {"sound.wav", wave(230000)},
        {"bundle.zip", randomBytes(50000, 9)},
        {"empty.dat", ""},
        {"nested/deeper/deepest/data.bin", randomBytes(3000, 10)},
        {"with space/\xE4\xB8\xAD\xE6\x96\x87 \xE5\x90\x8D\xE5\xAD\x97.txt", textBytes(4000, 11)},
        {"readonly.txt", "do not change me"},
    };
    return files;
}

void makeTree(const fs::path& root) {
    time_t t = 1600000000;  // even seconds, a different time for each file
    for (const auto& [rel, content] : treeFiles()) {
        const std::string path = (root / rel).string();
        writeFile(path, content);
        const utimbuf times{t, t};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
        t += 86400 + 3602;
    }
    ASSERT_EQ(chmod((root / "readonly.txt").c_str(), 0444), 0);
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<int, int>> {};

}  // namespace

TEST_P(RoundTrip, RestoresBytesTimesAndReadOnlyState) {
    const auto [level, pathMode] = GetParam();
    TempDir dir;
    const fs::path root = dir.path() / "tree";
    makeTree(root);
    Recorder rec;
    Names items{root.string()};
    AddOptions o = addOptions(level, pathMode);
    ASSERT_EQ(VqzAddFiles((dir / "r.vqz").c_str(), items.get(), &o, Recorder::callback, 0), 0);
    EXPECT_TRUE(rec.of(evAddFailed).empty());
    EXPECT_EQ(VqzTestFiles((dir / "r.vqz").c_str(), nullptr, 0), 0);

    const Listing l = listArchive(dir / "r.vqz");
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.info.fileCount, static_cast<int32_t>(treeFiles().size()));
    std::map<std::string, std::pair<int, int>> methodAndLevel;  // by the name's last component
    for (const ArcFileItem& i : l.items) {
        const std::string name = i.name;
        methodAndLevel[name.substr(name.rfind('\\') + 1)] = {i.method, i.level};
    }
    if (level == 0) {
        for (const auto& [name, m] : methodAndLevel) EXPECT_EQ(m, std::make_pair(0, 0)) << name;
    } else {
        // Each codec library compressed its own kind of file (and decoded it again below).
        EXPECT_EQ(methodAndLevel["readme.txt"], std::make_pair(2, level));   // text codec
        EXPECT_EQ(methodAndLevel["report.doc"], std::make_pair(1, level));   // LZMA, office list
        EXPECT_EQ(methodAndLevel["main.cpp"], std::make_pair(2, level));
        EXPECT_EQ(methodAndLevel["gray.bmp"], std::make_pair(6, level));     // block-sorting
        EXPECT_EQ(methodAndLevel["bundle.zip"], std::make_pair(0, 0));       // the store copier
        EXPECT_EQ(methodAndLevel["photo.jpg"], std::make_pair(5, 0));        // deflate, not smaller
        EXPECT_EQ(methodAndLevel["empty.dat"].second, 0);
    }

    Names all{"*.*"};
    ExtractOptions x = extractOptions(dir / "out");
    ASSERT_EQ(VqzExtractFiles((dir / "r.vqz").c_str(), all.get(), &x, nullptr, 0), 0);
    const fs::path base = pathMode == 1 ? dir.path() / "out"
                          : pathMode == 2 ? dir.path() / "out/tree"
                                          : dir.path() / "out" / root.relative_path();
    for (const auto& [rel, content] : treeFiles()) {
        const fs::path source = root / rel;
        const fs::path restored = base / (pathMode == 1 ? fs::path(rel).filename() : fs::path(rel));
        ASSERT_TRUE(fs::exists(restored)) << restored;
        EXPECT_EQ(readFile(restored.string()), content) << rel;
        struct stat a {}, b {};
        ASSERT_EQ(stat(source.c_str(), &a), 0);
        ASSERT_EQ(stat(restored.c_str(), &b), 0);
        EXPECT_LT(std::abs(a.st_mtime - b.st_mtime), 2) << rel;
        EXPECT_EQ(a.st_mode & S_IWUSR, b.st_mode & S_IWUSR) << rel;
    }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndPathModes, RoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                             return "Level" + std::to_string(std::get<0>(info.param)) + "Mode" +
                                    std::to_string(std::get<1>(info.param));
                         });
