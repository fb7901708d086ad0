// Conversion: a sample of every readable format converted into each target this build writes,
// judged by the target's own tool (for BlakHole, the tests' own reader) with the source's content
// byte for byte (the reference hashes of the fixtures); failures that must leave no target; the question about an existing target.
#include <gtest/gtest.h>

#include "engine/tests/bh_test_reader.h"
#include "session/convert_job.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace norvane::session;
using norvane::test::Contents;
using norvane::test::RawEntry;
using norvane::test::WalkBh;

// Reads the command's whole standard output; status receives pclose's wait status, which is 0 only
// when the command exited with 0.
std::string Capture(const std::string& command, int* status = nullptr) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

// "hash  path" lines of every file below folder, sorted.
std::set<std::string> HashLines(const std::string& folder) {
    std::set<std::string> lines;
    // sha256sum prints "hash  ./path" for each file; -r keeps xargs from running it when there are
    // no files, so an empty folder gives an empty set.
    std::istringstream in(Capture("cd '" + folder + "' && find . -type f -print0 | xargs -0 -r sha256sum"));
    for (std::string line; std::getline(in, line);) {
        const size_t dot = line.find("  ./");
        // Drops the "./" after the two spaces, so "h  ./d/f" becomes "h  d/f", the form the
        // reference files use.
        if (dot != std::string::npos) line.erase(dot + 2, 2);
        lines.insert(line);
    }
    return lines;
}

std::set<std::string> ReferenceLines(const std::string& root, const std::string& sample) {
    std::string key;
    // Each '/' becomes "__", so "zip/patool/t.zip" reads
    // root/_reference/zip__patool__t.zip.sha256; blank lines and '#' lines are skipped, and a
    // missing file gives an empty set.
    for (const char c : sample) key += c == '/' ? std::string("__") : std::string(1, c);
    std::ifstream f(root + "/_reference/" + key + ".sha256");
    std::set<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] != '#') lines.insert(line);
    return lines;
}

// Answers every existing-target question with Yes or No according to replace and counts the
// questions; every other question keeps SessionObserver's default answer.
class Quiet : public SessionObserver {
public:
    bool replace = false;
    int asked = 0;
    ConflictAnswer askConflict(const Conflict&) override {
        ++asked;
        return {replace ? Choice::Yes : Choice::No, {}};
    }
};

struct TempFolder {
    // The process id plus a counter shared by all instances keeps the folders apart, including the
    // one made on each pass of a loop; the destructor removes the folder with its contents.
    fs::path path = fs::temp_directory_path() / ("nvconv" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& rel) const { return (path / rel).string(); }
    static inline int counter = 0;
};

// BlakHole has no outside tool: the tests' own reader, written from the format's layout table.
void UnpackBh(const std::string& archive, const std::string& folder) {
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const RawEntry& e : WalkBh(bytes)) {
        std::string name = e.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        // Backslashes become '/' so that nested names make subfolders; entries with bit 0x10 of
        // their attributes, an empty name or a trailing '/' are skipped, so only files are
        // written.
        if ((e.attributes() & 0x10) || name.empty() || name.back() == '/') continue;
        const fs::path path = fs::path(folder) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << Contents(e);
    }
}

// How the target's own tool unpacks it into a folder (neither: unpacked by our Vqz session).
struct TargetCheck {
    ConvertTarget target;
    const char* name;
    const char* tool;
    const char* unpack;  // %A archive, %D folder
    // Only Bh sets this; a row with neither a command nor this function is unpacked through the
    // program's own session.
    void (*unpackHere)(const std::string& archive, const std::string& folder) = nullptr;
};
// Zip, TarGz and Jar test the archive with their tool before extracting, and the && makes a failed
// test fail the whole command.
const TargetCheck kTargets[] = {
    {ConvertTarget::Bh, "x.bh", nullptr, nullptr, UnpackBh},
    {ConvertTarget::Cab, "x.cab", "cabextract", "cabextract -q -d %D %A"},
    {ConvertTarget::Lha, "x.lzh", "lhasa", "cd %D && lhasa xq %A"},
    {ConvertTarget::Zip, "x.zip", "unzip", "unzip -tq %A && unzip -q %A -d %D"},
    {ConvertTarget::Tar, "x.tar", "bsdtar", "bsdtar -xf %A -C %D"},
    {ConvertTarget::TarGz, "x.tar.gz", "tar", "gzip -t %A && tar -xzf %A -C %D"},
    {ConvertTarget::Jar, "x.jar", "7z", "7z t %A && unzip -q %A -d %D"},
    {ConvertTarget::Vqz, "x.vqz", nullptr, nullptr},
};

std::string Fill(std::string pattern, const std::string& archive, const std::string& folder) {
    // Each %A or %D becomes the value in single quotes, so "bsdtar -xf %A -C %D" with /t/x.tar and
    // /t/out becomes "bsdtar -xf '/t/x.tar' -C '/t/out'".
    for (auto [key, value] : {std::pair{"%A", archive}, std::pair{"%D", folder}})
        for (size_t at; (at = pattern.find(key)) != std::string::npos;) pattern.replace(at, 2, "'" + value + "'");
    return pattern;
}

}  // namespace

TEST(Convert, EveryReadableFormatIntoEveryWrittenTarget) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(root)) GTEST_SKIP() << "fixtures absent";
    const char* samples[] = {
        "zip/patool/t.zip", "tar/patool/t.tar", "targz/patool/t.tar.gz", "lha/patool/t.lzh", "rar/patool/t.rar",
        "ace/patool/t.ace", "arc/patool/t.arc", "cab/libmspack/normal_2files_1folder.cab", "gzip/patool/t.txt.gz",
    };
    for (const TargetCheck& t : kTargets) {
        if (!CanConvertTo(t.target)) continue;  // its writer is not in this build yet
        // command -v exits non-zero when the tool is not on the PATH, so the target is skipped
        // instead of failing.
        if (t.tool && std::system((std::string("command -v ") + t.tool + " >/dev/null").c_str()) != 0) continue;
        for (const char* sample : samples) {
            SCOPED_TRACE(std::string(sample) + " -> " + t.name);
            const std::set<std::string> expected = ReferenceLines(root, sample);
            // Stops the test when the reference file is missing, because two empty sets would
            // compare equal and prove nothing.
            ASSERT_FALSE(expected.empty());
            TempFolder tmp;
            Quiet observer;
            ConvertSettings s;
            s.target = t.target;
            const Result r = ConvertArchive(std::string(root) + "/" + sample, tmp / t.name, s, {}, observer);
            ASSERT_TRUE(r.ok()) << r.message;
            fs::create_directories(tmp / "out");
            if (t.unpackHere) {
                t.unpackHere(tmp / t.name, tmp / "out");
            } else if (t.unpack) {
                int status = 0;
                // The tool's output is thrown away; only its exit status counts.
                Capture(Fill(t.unpack, tmp / t.name, tmp / "out") + " >/dev/null 2>&1", &status);
                ASSERT_EQ(status, 0);
            } else {
                ExtractSettings x;
                x.destination = tmp / "out";
                ASSERT_TRUE(MakeSession(tmp / t.name)->extract({}, x, observer).ok());
            }
            // The sets hold paths as well as hashes, so a file that is missing, extra, renamed or
            // changed fails the check.
            EXPECT_EQ(HashLines(tmp / "out"), expected);
        }
    }
}

TEST(Convert, AFailedSourceLeavesNoTargetAndAnExistingOneIsAsked) {
    TempFolder tmp;
    Quiet observer;
    ConvertSettings s;
    s.target = ConvertTarget::Zip;
    // A damaged source: an entry whose data fail their CRC.
    {
        // zip -q0 stores a.txt uncompressed and writes to standard output, so the text appears as
        // it is in the bytes; changing its first letter leaves the stored CRC stale.
        std::string zip = Capture("cd '" + tmp.path.string() + "' && printf 'hello hello hello' > a.txt && zip -q0 - a.txt");
        const size_t at = zip.find("hello");
        zip[at] = 'j';
        std::ofstream(tmp / "bad.zip", std::ios::binary) << zip;
    }
    Result r = ConvertArchive(tmp / "bad.zip", tmp / "new.zip", s, {}, observer);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(fs::exists(tmp / "new.zip"));
    // No stray folders beside the target either.
    for (const auto& e : fs::directory_iterator(tmp.path)) EXPECT_NE(e.path().filename().string().rfind(".nvc", 0), 0u);

    // The same file as source and target is refused.
    r = ConvertArchive(tmp / "bad.zip", tmp / "bad.zip", s, {}, observer);
    EXPECT_FALSE(r.ok());

    // An existing target: No keeps it, Yes replaces it.
    Capture("cd '" + tmp.path.string() + "' && zip -q good.zip a.txt");
    std::ofstream(tmp / "old.zip") << "keep me";
    r = ConvertArchive(tmp / "good.zip", tmp / "old.zip", s, {}, observer);
    // With replace false, Quiet answers No: the convert ends Cancelled after exactly one question,
    // and the old file keeps its bytes.
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(observer.asked, 1);
    EXPECT_EQ(Capture("cat '" + tmp / "old.zip" + "'"), "keep me");
    observer.replace = true;
    // Yes replaces the target, which must now be a real ZIP holding a.txt.
    r = ConvertArchive(tmp / "good.zip", tmp / "old.zip", s, {}, observer);
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Capture("unzip -p '" + tmp / "old.zip" + "' a.txt"), "hello hello hello");
}

TEST(Convert, TargetNamesAndFormatWords) {
    struct Case {
        const char* name;
        bool known;
        ConvertTarget target;
    };
    for (const Case c : {Case{"a/b.ZIP", true, ConvertTarget::Zip}, Case{"x.tar.gz", true, ConvertTarget::TarGz},
                         Case{"x.tgz", true, ConvertTarget::TarGz}, Case{"x.lzh", true, ConvertTarget::Lha},
                         Case{"x.bh", true, ConvertTarget::Bh}, Case{"x.vqz", true, ConvertTarget::Vqz},
                         Case{"x.rar", false, ConvertTarget::Bh}, Case{"noext", false, ConvertTarget::Bh}}) {
        // Bh is only a starting value; for unknown names only the false return is checked, never
        // t.
        ConvertTarget t = ConvertTarget::Bh;
        // The cases cover an uppercase extension, a path with folders, both gzip tar spellings,
        // and names that map to no target.
        EXPECT_EQ(ConvertTargetForName(c.name, &t), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(t, c.target) << c.name;
        }
    }
}
