// The converter reads its source once and hands each entry to the new archive as soon as it is
// out: its temporary folder never holds more than one entry, whatever the target. The new
// archive still holds every file (hard links included), the empty folders and the links, and
// a source that breaks half-way leaves neither a target nor a temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/components/arc2arc.h"
#include "engine/tests/engine_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace norvane;
using namespace norvane::test;

struct Watch {
    size_t mostFiles = 0;
    uint64_t mostBytes = 0;
    std::vector<std::string> phases;  // activate / deactivate, in order
    std::vector<std::string> compressed;
    std::vector<ErrorEvent> errors;
};

// Regular files below root and their bytes.
std::pair<size_t, uint64_t> FilesBelow(const std::string& root) {
    size_t files = 0;
    uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file() && !it->is_symlink()) {
            ++files;
            bytes += it->file_size();
        }
    }
    return {files, bytes};
}

int Convert(const std::string& source, const std::string& target, TOutArcType type, const std::string& temp, Watch& w) {
    TArc2Arc conv;
    conv.SetArchiveFile(source);
    conv.NewArchive = target;
    conv.OutArcType = type;
    conv.TempDir = temp;
    conv.OnError = [&](TArcComponent&, const std::string& f, const std::string& e, const std::string&, int c) {
        w.errors.push_back({c, f, e});
    };
    // Right after each entry is extracted the folder holds the most it will ever hold.
    conv.OnExtractEnd = [&](TArcComponent&, const std::string&) {
        const auto [files, bytes] = FilesBelow(temp);
        w.mostFiles = std::max(w.mostFiles, files);
        w.mostBytes = std::max(w.mostBytes, bytes);
    };
    conv.OnExtractActivate = [&](TArcComponent&) { w.phases.push_back("extract"); };
    conv.OnExtractDeactivate = [&](TArcComponent&) { w.phases.push_back("/extract"); };
    conv.OnCompressActivate = [&](TArcComponent&) { w.phases.push_back("compress"); };
    conv.OnCompressDeactivate = [&](TArcComponent&) { w.phases.push_back("/compress"); };
    conv.OnIntegrityActivate = [&](TArcComponent&) { w.phases.push_back("test"); };
    conv.OnCompressBegin = [&](TArcComponent&, const std::string& name, int) { w.compressed.push_back(name); };
    return conv.Convert();
}

}  // namespace

TEST(ConvertStream, TheTemporaryFolderHoldsOneEntryAtATime) {
    if (!HaveTool("bsdtar") || !HaveTool("tar") || !HaveTool("zip")) GTEST_SKIP() << "bsdtar, tar or zip missing";
    TempDir tmp;
    // Five files of 300 KB in two folders, a hard link to one of them, a link, an empty folder.
    const std::string tree = tmp / "tree";
    std::map<std::string, std::string> files;
    for (int i = 0; i < 5; ++i) {
        std::string data(300 * 1024, static_cast<char>('a' + i));
        for (size_t at = 0; at < data.size(); at += 4099) data[at] = static_cast<char>(i * 7 + at);
        const std::string name = (i < 3 ? "docs/" : "docs/deep/") + std::to_string(i) + ".bin";
        WriteFile(tree + "/" + name, data);
        files[name] = Sha256Hex(data);
    }
    ASSERT_TRUE(Shell("cd '" + tree + "' && ln docs/0.bin docs/hard.bin && ln -s 1.bin docs/soft && mkdir -p empty/inner"));
    files["docs/hard.bin"] = files["docs/0.bin"];
    // tar names a link's target in its header and keeps the hard link; zip -y stores the target
    // as the link's data.
    ASSERT_TRUE(Shell("cd '" + tree + "' && tar -cf ../source.tar docs empty && zip -qry ../source.zip docs empty"));

    struct Target {
        TOutArcType type;
        const char* name;
        bool keepsLinks;
    };
    for (const Target t : {Target{tyZip, "new.zip", false}, Target{tyTar, "new.tar", true},
                           Target{tyTarGzip, "new.tar.gz", true}, Target{tyLzh, "new.lzh", false},
                           Target{tyJar, "new.jar", false}})
    for (const char* source : {"source.tar", "source.zip"}) {
        SCOPED_TRACE(std::string(source) + " -> " + t.name);
        const std::string temp = tmp / (std::string("temp-") + source + t.name);
        fs::create_directories(temp);
        fs::remove(tmp / t.name);
        Watch w;
        const int written = Convert(tmp / source, tmp / t.name, t.type, temp, w);
        ASSERT_TRUE(w.errors.empty()) << w.errors[0].code << " " << w.errors[0].fileName << " " << w.errors[0].extended;
        EXPECT_EQ(written, 7);
        EXPECT_EQ(w.mostFiles, 1u);
        EXPECT_LE(w.mostBytes, 300u * 1024);
        EXPECT_TRUE(fs::is_empty(temp));
        EXPECT_EQ(w.phases, (std::vector<std::string>{"extract", "/extract", "compress", "/compress", "test"}));

        const std::string out = tmp / (std::string("out-") + source + t.name);
        fs::create_directories(out);
        ASSERT_TRUE(Shell("bsdtar -xf '" + tmp / t.name + "' -C '" + out + "'"));
        std::map<std::string, std::string> got = HashTree(out);
        // A format without links holds what the link points at.
        std::map<std::string, std::string> expected = files;
        expected["docs/soft"] = t.keepsLinks ? "link:1.bin" : files["docs/1.bin"];
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(fs::is_directory(out + "/empty/inner"));
    }
}

TEST(ConvertStream, ASourceThatBreaksHalfWayLeavesNothing) {
    TempDir tmp;
    // The second of three stored entries is damaged: the first is in the new archive by then.
    std::string zip = MakeStoredZip({{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')},
                                     {"c.txt", std::string(5000, 'c')}});
    zip[zip.find("bbbb") + 100] = 'x';
    WriteFile(tmp / "bad.zip", zip);
    for (const TOutArcType type : {tyZip, tyTarGzip}) {
        const std::string temp = tmp / "temp";
        fs::create_directories(temp);
        Watch w;
        EXPECT_EQ(Convert(tmp / "bad.zip", tmp / "new.out", type, temp, w), 0);
        EXPECT_FALSE(w.errors.empty());
        EXPECT_FALSE(fs::exists(tmp / "new.out"));
        EXPECT_TRUE(fs::is_empty(temp));
        for (const auto& e : fs::directory_iterator(tmp.path()))
            EXPECT_NE(e.path().filename().string().rfind(".nvc", 0), 0u) << e.path();
    }
}
