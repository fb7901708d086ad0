// Which files a writer's FileSpec takes from disk and the names they get in the archive: the eight
// StoredDirNames modes, recursion, hidden and read-only filters, empty folders, patterns,
// exclusions, links, the archive itself, and missing paths.
#include <gtest/gtest.h>

#include "engine/writing/source_gathering.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace norvane::engine;
using namespace writer_test;

namespace {

// Returns the stored names in gathering order. Error codes go into errors when it is given, and
// are dropped when it is null.
std::vector<std::string> storedNames(const GatherOptions& options, std::vector<int>* errors = nullptr) {
    GatherEvents events;
    events.error = [&](int code, const std::string&) {
        if (errors) errors->push_back(code);
    };
    std::vector<std::string> names;
    for (const auto& item : gatherSources(options, events)) names.push_back(item.storedName);
    return names;
}

class SourceGathering : public ::testing::Test {
protected:
    // Builds a tree under pics with plain files, a hidden file, a hidden folder, a read-only file
    // and an empty folder, plus top.txt outside pics.
    void SetUp() override {
        writeFile(tmp / "src/pics/a.jpg", "a");
        writeFile(tmp / "src/pics/sub/b.jpg", "b");
        writeFile(tmp / "src/pics/.hidden.jpg", "h");
        writeFile(tmp / "src/pics/.cache/c.jpg", "c");
        writeFile(tmp / "src/pics/locked.txt", "r");
        // Owner-read only, so locked.txt counts as read-only.
        fs::permissions(tmp / "src/pics/locked.txt", fs::perms::owner_read);
        fs::create_directories(tmp / "src/pics/empty");
        writeFile(tmp / "src/top.txt", "t");
        // For example, /tmp/nvwtestAB12cd becomes tmp/nvwtestAB12cd.
        root = tmp.path().string().substr(1);  // the full path as stored: no leading '/'
    }
    GatherOptions options(TStoredDirNames mode) {
        GatherOptions o;
        // The trailing slash names the whole pics folder, while top.txt is named on its own.
        o.fileSpec = {tmp / "src/pics/", tmp / "src/top.txt"};
        o.storedDirNames = mode;
        return o;
    }
    TempFolder tmp;
    std::string root;
};

}  // namespace

// The default options recurse and take read-only files, but skip hidden files, hidden folders and
// empty folders. sdNone drops every folder, so sub/b.jpg is stored as b.jpg.
TEST_F(SourceGathering, StoredNamesFollowTheEightModes) {
    const std::string full = root + "/src/pics/";
    const struct {
        TStoredDirNames mode;
        std::vector<std::string> names;
    } cases[] = {
        {sdNone, {"a.jpg", "locked.txt", "b.jpg", "top.txt"}},
        {sdAbsolute, {full + "a.jpg", full + "locked.txt", full + "sub/b.jpg", root + "/src/top.txt"}},
        {sdAbsoluteNoDrv, {full + "a.jpg", full + "locked.txt", full + "sub/b.jpg", root + "/src/top.txt"}},
        {sdAbsoluteNoRoot, {full + "a.jpg", full + "locked.txt", full + "sub/b.jpg", root + "/src/top.txt"}},
        {sdRelative, {"a.jpg", "locked.txt", "sub/b.jpg", "top.txt"}},
        {sdRelativeStoreStart, {"pics/a.jpg", "pics/locked.txt", "pics/sub/b.jpg", "top.txt"}},
        {sdExplorer_Auto, {"pics/a.jpg", "pics/locked.txt", "pics/sub/b.jpg", "top.txt"}},
        {sdExplorer_UserDefineDefaultDir, {"pics/a.jpg", "pics/locked.txt", "pics/sub/b.jpg", "top.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(storedNames(options(c.mode)), c.names);
    }
    // With a default folder, names are stored relative to it.
    GatherOptions user = options(sdExplorer_UserDefineDefaultDir);
    user.defaultDir = tmp.path();
    EXPECT_EQ(storedNames(user),
              (std::vector<std::string>{"src/pics/a.jpg", "src/pics/locked.txt", "src/pics/sub/b.jpg",
                                        "src/top.txt"}));
    // A file outside the chosen base keeps its full path.
    user.defaultDir = tmp / "src/pics";
    EXPECT_EQ(storedNames(user).back(), root + "/src/top.txt");
}

TEST_F(SourceGathering, SwitchesDecideWhatIsTaken) {
    // attributes is the set of file kinds taken: adding fsHidden admits .hidden.jpg, and removing
    // fsReadOnly drops locked.txt. A folder's own files come first, then its subfolders, and the
    // empty one is stored as "empty/".
    GatherOptions o = options(sdRelative);
    o.attributes.insert(fsHidden);
    o.attributes.erase(fsReadOnly);
    o.includeHiddenDirs = true;
    o.storeEmptySubDirs = true;
    EXPECT_EQ(storedNames(o), (std::vector<std::string>{".hidden.jpg", "a.jpg", ".cache/c.jpg",
                                                        "empty/", "sub/b.jpg", "top.txt"}));
    // Without recursion only pics' own files remain, now including locked.txt again.
    o.recurseDirs = false;
    o.storeEmptySubDirs = false;
    o.attributes.insert(fsReadOnly);
    EXPECT_EQ(storedNames(o), (std::vector<std::string>{".hidden.jpg", "a.jpg", "locked.txt", "top.txt"}));

    // Patterns reach into subfolders with recursion; exclusions win.
    GatherOptions p;
    // The pattern under src reaches a.jpg and sub/b.jpg in pics; a.* excludes a.jpg. Names stay
    // relative to src.
    p.fileSpec = {tmp / "src/*.jpg"};
    p.excludeSpec = {"a.*"};
    EXPECT_EQ(storedNames(p), std::vector<std::string>{"pics/sub/b.jpg"});
    // Without recursion *.* matches only pics' own visible files.
    p.fileSpec = {tmp / "src/pics/*.*"};
    p.excludeSpec.clear();
    p.recurseDirs = false;
    EXPECT_EQ(storedNames(p), (std::vector<std::string>{"a.jpg", "locked.txt"}));
}

TEST_F(SourceGathering, LinksTheArchiveItselfAndMissingPaths) {
    fs::create_symlink(tmp / "src/top.txt", tmp / "src/pics/to-file");
    // The link leads back to src; following it would loop.
    fs::create_symlink(tmp / "src", tmp / "src/pics/loop");  // never entered
    writeFile(tmp / "src/pics/archive.zip", "being written");
    // Device and inode let leaveOut drop the archive being written even though it lies in a
    // gathered folder.
    struct stat st {};
    ::stat((tmp / "src/pics/archive.zip").c_str(), &st);

    GatherOptions o;
    // missing.txt and top.txt/ (a file named as a folder) each give errFileNotFound.
    o.fileSpec = {tmp / "src/pics/", tmp / "missing.txt", tmp / "src/top.txt/"};
    o.recurseDirs = false;
    o.leaveOut = {{st.st_dev, st.st_ino}};
    std::vector<int> errors;
    auto items = gatherSources(o, {nullptr, [&](int code, const std::string&) { errors.push_back(code); }});
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.storedName);
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "locked.txt", "to-file"}));
    // to-file is followed, so its stat is that of top.txt, whose content "t" is one byte.
    EXPECT_EQ(items.back().st.st_size, 1);  // the content the link points to
    EXPECT_FALSE(items.back().isLink);
    EXPECT_EQ(errors, (std::vector<int>{errFileNotFound, errFileNotFound}));

    // With keepLinks both links are kept as links: loop sorts before to-file, and to-file records
    // its target path.
    o.keepLinks = true;
    o.fileSpec = {tmp / "src/pics/"};
    items = gatherSources(o, {});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].storedName, "loop");
    EXPECT_TRUE(items[2].isLink);
    EXPECT_EQ(items[3].linkTarget, tmp / "src/top.txt");
}
