// The two helpers every archive writer stands on: SourceFile (a source read whole, or found
// missing, unreadable or changed while read) and ReplacementFile (a new version that is invisible
// until it takes the old one's place, and leaves nothing when abandoned or killed).
#include "common/crc.h"
#include "common/replacement_file.h"
#include "common/source_file.h"
#include "common/temp_file.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace norvane;

namespace {

// Folder is a fresh directory from mkdtemp that is removed with its contents when the object goes
// out of scope. names() lists its direct entries, so tests can check that no temporaries are left
// behind.
class Folder {
public:
    Folder() {
        char tmpl[] = "/tmp/nvhelpersXXXXXX";
        // mkdtemp fills in the XXXXXX in place, which is why the template is a writable local
        // array.
        path_ = ::mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
        return out;
    }

private:
    fs::path path_;
};

void writeFile(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SourceFile, ReadsTheWholeFileOrSaysWhatWentWrong) {
    // With 300000 bytes read in 65536-byte pieces there are five pieces (four full ones and 37856
    // bytes), so a change made after the first piece happens while reading is still under way.
    const std::string content(300000, 's');
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> duringRead;  // after the first piece
        bool sinkRefuses = false, progressStops = false;
        SourceStatus expected;
    };
    const Case cases[] = {
        {"stable", nullptr, false, false, SourceStatus::Ok},
        {"grows", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, false, false, SourceStatus::Changed},
        {"shrinks", [](const std::string& p) { fs::resize_file(p, 1000); }, false, false, SourceStatus::Changed},
        {"same size, rewritten",
         [](const std::string& p) {
             // The first timespec leaves the access time alone and the second sets a fixed
             // modification time. With the size unchanged, the size alone cannot reveal the
             // rewrite.
             const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).write("X", 1);
             ::utimensat(AT_FDCWD, p.c_str(), later, 0);
         },
         false, false, SourceStatus::Changed},
        {"sink refuses", nullptr, true, false, SourceStatus::SinkFailed},
        {"cancelled", nullptr, false, true, SourceStatus::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder and file, so one case's edits cannot leak into the next.
        Folder dir;
        const std::string path = dir / "src.bin";
        writeFile(path, content);
        SourceFile file;
        // open must succeed before any case; size() already reports the length taken at open.
        ASSERT_EQ(file.open(path), SourceStatus::Ok);
        EXPECT_EQ(file.size(), content.size());
        std::string got;
        int pieces = 0;
        // The sink's return value decides whether reading goes on: false makes readAll end with
        // SinkFailed. The progress callback returning false gives Cancelled.
        const auto sink = [&](uint8_t* data, size_t n) {
            got.append(reinterpret_cast<char*>(data), n);
            if (++pieces == 1 && c.duringRead) c.duringRead(path);
            return !c.sinkRefuses;
        };
        EXPECT_EQ(file.readAll(65536, sink, [&](uint64_t) { return !c.progressStops; }), c.expected);
        // Only a complete, unchanged read has its bytes, CRC-32 and unchangedAt checked; the
        // failed cases stop part way.
        if (c.expected == SourceStatus::Ok) {
            EXPECT_EQ(got, content);
            EXPECT_EQ(file.crc(), crc32(content.data(), content.size()));
            EXPECT_TRUE(file.unchangedAt(path));
        }
    }

    Folder dir;
    SourceFile file;
    EXPECT_EQ(file.open(dir / "missing"), SourceStatus::Missing);
    // A path below a missing folder also counts as Missing, not Unreadable.
    EXPECT_EQ(file.open(dir / "missing/below"), SourceStatus::Missing);
    fs::create_directory(dir / "folder");
    // A folder opens but is not a readable regular file, so it is reported as Unreadable.
    EXPECT_EQ(file.open(dir / "folder"), SourceStatus::Unreadable);
    writeFile(dir / "real", "r");
    fs::create_symlink(dir / "real", dir / "link");
    // With the default second argument the same link is followed and opens as the file it names.
    EXPECT_EQ(file.open(dir / "link", false), SourceStatus::Changed);  // a file became a link
    ASSERT_EQ(file.open(dir / "link"), SourceStatus::Ok);

    // A codec reads by path: a file swapped under the same name is not the one opened.
    writeFile(dir / "swap", "r");
    // The rename puts a different file with identical content under the same name, so only the
    // file's identity can tell unchangedAt it is not the one opened.
    fs::rename(dir / "swap", dir / "real");
    EXPECT_FALSE(file.unchangedAt(dir / "real"));
}

TEST(ReplacementFile, InvisibleUntilCommittedAndGoneWhenAbandoned) {
    Folder dir;
    const std::string target = dir / "a.arc";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        ReplacementFile file;
        // While the new version is being written, the folder still lists only the archive, because
        // the replacement has no visible name.
        ASSERT_TRUE(file.open(target, {}, "TST"));
        ASSERT_EQ(::write(file.fd(), "abandoned", 9), 9);
        EXPECT_EQ(dir.names(), std::set<std::string>{"a.arc"});
    }
    // The object left scope without commit, so the old content stays and nothing else remains in
    // the folder.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.names(), std::set<std::string>{"a.arc"});

    ReplacementFile file;
    ASSERT_TRUE(file.open(target, {}, "TST"));
    ASSERT_EQ(::write(file.fd(), "new", 3), 3);
    EXPECT_EQ(readFile(target), "old");
    // permissionsForReplacing takes the current file's mode, so the committed file keeps the 0640
    // set above, as the next check confirms.
    ASSERT_TRUE(file.commit(permissionsForReplacing(target)));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A commit leaves no temporary name behind.
    EXPECT_EQ(dir.names(), std::set<std::string>{"a.arc"});

    // A new file; then a link to an archive: the file it names is replaced and the link stays.
    ReplacementFile fresh;
    // open also works when the target does not exist yet.
    ASSERT_TRUE(fresh.open(dir / "new.arc", {}, "TST"));
    ASSERT_EQ(::write(fresh.fd(), "n", 1), 1);
    ASSERT_TRUE(fresh.commit(0644));
    EXPECT_EQ(readFile(dir / "new.arc"), "n");
    fs::create_symlink(target, dir / "link.arc");
    ReplacementFile throughLink;
    ASSERT_TRUE(throughLink.open(dir / "link.arc", {}, "TST"));
    ASSERT_EQ(::write(throughLink.fd(), "via link", 8), 8);
    ASSERT_TRUE(throughLink.commit(0644));
    EXPECT_TRUE(fs::is_symlink(dir / "link.arc"));
    EXPECT_EQ(readFile(target), "via link");
    // Exactly three names remain: neither link commit nor fresh commit leaves a temporary.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a.arc", "link.arc", "new.arc"}));
}

TEST(ReplacementFile, KilledWriterLeavesNothingAndStaleNamesAreCleared) {
    Folder dir;
    const std::string target = dir / "k.arc";
    writeFile(target, "old");
    // The child is killed with SIGKILL, so no destructor or cleanup runs; the parent then checks
    // that the half-written version left no trace.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplacementFile file;
        // Exiting with 1 on a failure makes WIFSIGNALED false, so the parent's assertion reports
        // it.
        if (!file.open(target, {}, "TST") || ::write(file.fd(), "half", 4) != 4) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir.names(), std::set<std::string>{"k.arc"});

    // Named temporaries (file systems without unnamed files, or a kill between link and rename):
    // the next change removes those of this target that nobody holds, and nothing else.
    const std::string stem = temporaryStem("TST", target);
    // temporaryStem gives the name prefix for this target's temporaries. Only names with that
    // prefix and a matching form are candidates for removal.
    writeFile(dir / (stem + "stale1"), "left by a killed writer");
    writeFile(dir / (stem + "inuse1"), "a living writer's");
    writeFile(dir / (temporaryStem("TST", dir / "other.arc") + "stale2"), "another archive's");
    writeFile(dir / (stem + "x"), "not one of ours");
    writeFile(dir / "notes.txt", "the user's");
    // An exclusive flock on inuse1 stands for a living writer, and the cleanup in open must skip
    // files held that way.
    const int holder = ::open((dir / (stem + "inuse1")).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ReplacementFile next;
    ASSERT_TRUE(next.open(target, {}, "TST"));
    // Only stale1 goes: the held file, the other archive's temporary, the stem-plus-"x" name and
    // the user's file all stay.
    const std::set<std::string> expected = {"k.arc", stem + "inuse1", temporaryStem("TST", dir / "other.arc") + "stale2",
                                            stem + "x", "notes.txt"};
    EXPECT_EQ(dir.names(), expected);
    ::close(holder);
}

TEST(TempFile, UnnamedFilesHaveNoName) {
    Folder dir;
    // The folder path ends in a separator. The descriptor is writable, yet the folder stays empty
    // because the file was never given a name.
    const int fd = createUnnamedTempFile(dir / "", "TST");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    EXPECT_TRUE(dir.names().empty());
    ::close(fd);
}
