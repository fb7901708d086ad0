// The gzip writer against gzip: every strength decompresses to the same bytes, the header names
// the file and keeps its time, and a cancelled write leaves an existing target as it was.
#include <gtest/gtest.h>

#include "engine/formats/gzip/gzip_writer.h"
#include "writer_test_support.h"

#include <fcntl.h>
#include <unistd.h>

using namespace norvane;
using namespace norvane::engine;
using namespace writer_test;

namespace {

class CountingProgress : public DataProgress {
public:
    bool advance(uint64_t bytes) override {
        seen += bytes;
        return stopAfter < 0 || seen < static_cast<uint64_t>(stopAfter);
    }
    uint64_t seen = 0;
    long stopAfter = -1;
};

SourceItem sourceFor(const std::string& path) {
    SourceItem item;
    item.diskPath = path;
    ::stat(path.c_str(), &item.st);
    return item;
}

}  // namespace

TEST(GzipWriter, EveryStrengthRoundTripsThroughGzip) {
    TempFolder tmp;
    const std::string content = std::string(200000, 'g') + randomBytes(50000, 9);
    writeFile(tmp / "report.txt", content);
    const time_t mtime = 1600000000;
    fs::last_write_time(tmp / "report.txt",
                        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mtime)));
    const struct {
        bool store;
        TDeflateType type;
    } cases[] = {{true, dtDeflateN}, {false, dtDeflateS}, {false, dtDeflateF}, {false, dtDeflateN},
                 {false, dtDeflateX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store ? -1 : c.type);
        const std::string target = tmp / "out.gz";
        gzip::GzipWriteSettings settings{c.store, c.type};
        CountingProgress progress;
        WriteFailure failure;
        ASSERT_TRUE(gzip::writeGzipFile(sourceFor(tmp / "report.txt"), target, "", settings,
                                        progress, &failure));
        EXPECT_EQ(progress.seen, content.size());
        EXPECT_EQ(run("gzip -t " + shellQuoted(target)).status, 0);
        EXPECT_EQ(run("gzip -dc " + shellQuoted(target)).output, content);
        // gzip -N restores the stored name and time.
        fs::create_directories(tmp / "n");
        fs::copy_file(target, tmp / "n/x.gz", fs::copy_options::overwrite_existing);
        ASSERT_EQ(run("cd " + shellQuoted(tmp / "n") + " && gzip -dfN x.gz").status, 0);
        EXPECT_EQ(readFile(tmp / "n/report.txt"), content);
        EXPECT_EQ(fs::last_write_time(tmp / "n/report.txt"),
                  fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mtime)));
        fs::remove(tmp / "n/report.txt");
        if (c.store) {
            EXPECT_GT(fs::file_size(target), content.size());  // stored blocks
        } else {
            EXPECT_LT(fs::file_size(target), 60000u);
        }
    }
}

TEST(GzipWriter, CancelledWriteKeepsTheExistingTarget) {
    TempFolder tmp;
    writeFile(tmp / "big.bin", randomBytes(600000, 1));
    writeFile(tmp / "big.bin.gz", "the old target");
    CountingProgress progress;
    progress.stopAfter = 300000;
    WriteFailure failure;
    EXPECT_FALSE(gzip::writeGzipFile(sourceFor(tmp / "big.bin"), tmp / "big.bin.gz", "",
                                     gzip::GzipWriteSettings{}, progress, &failure));
    EXPECT_EQ(failure.code, errUserCanceled);
    EXPECT_EQ(readFile(tmp / "big.bin.gz"), "the old target");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

// The compressing end of a pipe deflates in pieces on several threads: whatever the length (no
// piece, part of one, several with a short last one), gzip reads one member with the same bytes.
TEST(GzipStream, PiecesJoinIntoOneMemberGzipReads) {
    if (run("command -v gzip").status != 0) GTEST_SKIP() << "gzip missing";
    TempFolder dir;
    for (const size_t size : {size_t{0}, size_t{5000}, size_t{3 * 1024 * 1024 + 777}}) {
        SCOPED_TRACE(size);
        // Half repeats (matches reach back into the piece before), half noise.
        std::string data = randomBytes(size / 2, static_cast<unsigned>(size));
        data += data.substr(0, size - data.size());
        const std::string in = dir / "in", packed = dir / "in.gz";
        writeFile(in, data);
        const int inFd = ::open(in.c_str(), O_RDONLY);
        const int outFd = ::open(packed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(inFd, 0);
        ASSERT_GE(outFd, 0);
        OutputFile out(outFd, packed);
        WriteFailure failure;
        EXPECT_TRUE(gzip::writeGzipStream(inFd, out, "in.tar", 1700000000, {}, &failure));
        ::close(inFd);
        ::close(outFd);
        EXPECT_EQ(run("gzip -t " + shellQuoted(packed)).status, 0);
        EXPECT_EQ(run("gzip -dc " + shellQuoted(packed) + " > " + shellQuoted(dir / "back") + " && cmp " +
                      shellQuoted(dir / "back") + " " + shellQuoted(in)).status, 0);
        EXPECT_NE(run("gzip -lN " + shellQuoted(packed)).output.find("in.tar"), std::string::npos);
    }
}
