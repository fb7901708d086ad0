// The tar writer against GNU tar and bsdtar: new archives (long names, UTF-8, links, empty
// folders) extract with the same content and owner "root"; updates keep old entries block for
// block, also in archives other tools wrote; deletes; damaged archives are refused untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/formats/tar/tar_update.h"
#include "engine/formats/tar/tar_writer.h"
#include "engine/writing/update_run.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace norvane::engine;
using namespace writer_test;

namespace {

UpdateResult runTar(const std::string& archive, TSwitch mode, const std::vector<std::string>& spec,
                    RecordingEvents& ev) {
    UpdateRequest rq;
    rq.archivePath = archive;
    rq.mode = mode;
    if (mode == swDelete) {
        rq.deletePatterns = spec;
    } else {
        GatherOptions g;
        g.fileSpec = spec;
        g.storeEmptySubDirs = true;
        g.keepLinks = true;
        rq.sources = gatherSources(g, {});
    }
    tar::TarWriteSettings settings;
    tar::TarFormatWriter writer(settings);
    return runArchiveUpdate(writer, rq, ev);
}

std::vector<tar::StoredUnit> unitsOf(const std::string& archive) {
    std::vector<tar::StoredUnit> units;
    WriteFailure failure;
    const int fd = ::open(archive.c_str(), O_RDONLY);
    EXPECT_TRUE(tar::readStoredTar(fd, fs::file_size(archive), &units, &failure)) << failure.code;
    ::close(fd);
    return units;
}

std::set<std::string> namesBsdtarLists(const std::string& archive) {
    std::set<std::string> names;
    std::istringstream in(run("(LC_ALL=C.UTF-8 bsdtar -tf " + shellQuoted(archive) + " 2>/dev/null)").output);
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
}

}  // namespace

TEST(TarWriter, NewArchivesExtractWithGnuTarAndBsdtar) {
    TempFolder tmp;
    const std::string longFolder = std::string(120, 'd') + "/" + std::string(90, 'e');
    const std::map<std::string, std::string> files = {
        {"plain.txt", "plain"},
        {"文件夹/名字.txt", "utf-8"},
        {longFolder + "/" + std::string(150, 'f') + ".txt", "needs a pax path"},
        {"sub/block.bin", randomBytes(1536, 3)},  // exactly three blocks
        {"sub/odd.bin", randomBytes(777, 4)},
    };
    for (const auto& [rel, content] : files) writeFile(tmp / ("src/" + rel), content);
    fs::create_directories(tmp / "src/empty");
    fs::create_symlink("plain.txt", tmp / "src/link");
    fs::permissions(tmp / "src/plain.txt", fs::perms::owner_read | fs::perms::owner_exec);

    const std::string archive = tmp / "t.tar";
    RecordingEvents ev;
    ASSERT_TRUE(runTar(archive, swAdd, {tmp / "src/"}, ev).ok);
    EXPECT_EQ(fs::file_size(archive) % 10240, 0u);

    for (const char* tool : {"tar", "bsdtar"}) {
        SCOPED_TRACE(tool);
        const std::string dest = tmp / (std::string("x-") + tool);
        fs::create_directories(dest);
        ASSERT_EQ(run(std::string(tool) + " -xf " + shellQuoted(archive) + " -C " + shellQuoted(dest)).status, 0);
        auto got = treeContents(dest);
        got.erase("link");
        EXPECT_EQ(got, files);
        EXPECT_TRUE(fs::is_symlink(dest + "/link"));
        EXPECT_EQ(fs::read_symlink(dest + "/link"), "plain.txt");
        EXPECT_TRUE(fs::is_directory(dest + "/empty"));
        EXPECT_EQ(fs::status(dest + "/plain.txt").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string verbose = run("tar -tvf " + shellQuoted(archive)).output;
    EXPECT_NE(verbose.find("root/root"), std::string::npos);
}

TEST(TarWriter, UpdateKeepsOldEntriesBlockForBlock) {
    TempFolder tmp;
    writeFile(tmp / "src/a.txt", "alpha");
    writeFile(tmp / "src/b.txt", "old b");
    writeFile(tmp / ("src/" + std::string(130, 'n') + ".txt"), "GNU long name");
    const std::string archive = tmp / "gnu.tar";
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && tar --format=gnu -cf ../gnu.tar *").status, 0);
    const std::string before = readFile(archive);
    const auto oldUnits = unitsOf(archive);
    ASSERT_EQ(oldUnits.size(), 3u);

    writeFile(tmp / "src/b.txt", "new b");
    writeFile(tmp / "src/c.txt", "gamma");
    RecordingEvents ev;
    const UpdateResult r = runTar(archive, swAdd, {tmp / "src/b.txt", tmp / "src/c.txt"}, ev);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.processed, 2);
    const std::string after = readFile(archive);
    const auto newUnits = unitsOf(archive);
    ASSERT_EQ(newUnits.size(), 4u);
    for (size_t i = 0; i < oldUnits.size(); ++i) {
        EXPECT_EQ(newUnits[i].name, oldUnits[i].name);
        if (oldUnits[i].name == "b.txt") continue;
        EXPECT_EQ(after.substr(newUnits[i].offset, newUnits[i].size),
                  before.substr(oldUnits[i].offset, oldUnits[i].size));
    }
    fs::create_directories(tmp / "x");
    ASSERT_EQ(run("tar -xf " + shellQuoted(archive) + " -C " + shellQuoted(tmp / "x")).status, 0);
    EXPECT_EQ(readFile(tmp / "x/b.txt"), "new b");
    EXPECT_EQ(readFile(tmp / ("x/" + std::string(130, 'n') + ".txt")), "GNU long name");

    RecordingEvents del;
    const UpdateResult d = runTar(archive, swDelete, {"a.txt", "c.txt"}, del);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.processed, 2);
    EXPECT_EQ(namesBsdtarLists(archive),
              (std::set<std::string>{"b.txt", std::string(130, 'n') + ".txt"}));
}

TEST(TarWriter, UpdatesArchivesOtherToolsWroteWithoutChangingTheirEntries) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::is_directory(root)) GTEST_SKIP() << "no fixtures";
    // Archives the update refuses, and why: the file is then left as it was.
    const std::set<std::string> refused = {
        "tar/libarchive/test_read_format_tar_concatenated.tar",  // a second archive follows the end
    };
    TempFolder tmp;
    writeFile(tmp / "added.txt", "added by the update");
    int updated = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "tar")) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), root).string();
        SCOPED_TRACE(rel);
        const std::string copy = tmp / "work.tar";
        fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
        const std::string bytes = readFile(copy);
        const auto oldUnits = refused.count(rel) ? std::vector<tar::StoredUnit>() : unitsOf(copy);
        const auto oldNames = namesBsdtarLists(copy);

        RecordingEvents ev;
        const UpdateResult r = runTar(copy, swAdd, {tmp / "added.txt"}, ev);
        if (refused.count(rel)) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(readFile(copy), bytes);
            continue;
        }
        ASSERT_TRUE(r.ok) << (ev.errors.empty() ? 0 : ev.errors[0]);
        ++updated;
        const std::string after = readFile(copy);
        const auto newUnits = unitsOf(copy);
        ASSERT_EQ(newUnits.size(), oldUnits.size() + 1);
        for (size_t i = 0; i < oldUnits.size(); ++i)
            EXPECT_EQ(after.substr(newUnits[i].offset, newUnits[i].size),
                      bytes.substr(oldUnits[i].offset, oldUnits[i].size));
        auto names = namesBsdtarLists(copy);
        EXPECT_EQ(names.erase("added.txt"), 1u);
        EXPECT_EQ(names, oldNames);
        EXPECT_EQ(run("tar -tf " + shellQuoted(copy)).status, 0);
    }
    EXPECT_GT(updated, 20);
}

TEST(TarWriter, DamagedFixturesAreUpdatedSoundlyOrLeftAlone) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::is_directory(fs::path(root) / "damaged")) GTEST_SKIP() << "no fixtures";
    TempFolder tmp;
    writeFile(tmp / "added.txt", "added");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "damaged")) {
        if (!e.is_regular_file() || e.path().extension() != ".tar") continue;
        SCOPED_TRACE(e.path().string());
        const std::string copy = tmp / "work.tar";
        fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
        const std::string bytes = readFile(copy);
        RecordingEvents ev;
        if (!runTar(copy, swAdd, {tmp / "added.txt"}, ev).ok) {
            EXPECT_EQ(readFile(copy), bytes);
            continue;
        }
        const auto units = unitsOf(copy);
        ASSERT_FALSE(units.empty());
        EXPECT_EQ(units.back().name, "added.txt");
    }
}

TEST(TarWriter, DamagedArchivesAreRefusedUntouched) {
    TempFolder tmp;
    writeFile(tmp / "src/a.txt", std::string(2000, 'a'));
    writeFile(tmp / "new.txt", "new");
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && tar -cf ../t.tar a.txt").status, 0);
    std::string bytes = readFile(tmp / "t.tar");
    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
        int code;
    };
    const Case cases[] = {
        {"checksum", [](std::string& b) { b[0] ^= 1; }, errHeaderCrc},
        {"truncated data", [](std::string& b) { b.resize(1024); }, errUnexpectedEof},
        {"size field", [](std::string& b) { std::memcpy(&b[124], "7777777777x", 11); },
         errHeaderCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string damaged = bytes;
        c.damage(damaged);
        writeFile(tmp / "d.tar", damaged);
        RecordingEvents ev;
        EXPECT_FALSE(runTar(tmp / "d.tar", swAdd, {tmp / "new.txt"}, ev).ok);
        EXPECT_EQ(ev.errors, std::vector<int>{c.code});
        EXPECT_EQ(readFile(tmp / "d.tar"), damaged);
    }
}
