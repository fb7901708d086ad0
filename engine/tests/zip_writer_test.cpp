// The ZIP writer against the reference tools: new archives (every strength, both ciphers) are
// read back by 7z and unzip with the same content; updates keep old entries byte for byte, also
// in archives other tools wrote; delete, refresh and the replace/rename questions; a failed or
// cancelled change leaves the archive untouched; the comment is replaced alone; zip64.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/formats/zip/zip_comment.h"
#include "engine/formats/zip/zip_update_directory.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/update_run.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace norvane::engine;
using namespace writer_test;

namespace {

// Inputs for one writer run, with defaults for a plain add: add mode, entry names relative to the
// named folder, and empty subfolders stored as entries.
struct ZipJob {
    std::string archive;
    TSwitch mode = swAdd;
    std::vector<std::string> spec;
    zip::ZipWriteSettings settings;
    TStoredDirNames names = sdRelative;
    bool storeEmptyDirs = true;
};

// Turns a job into gather options; hidden folders are walked and the hidden attribute is accepted,
// so hidden content is gathered like any other.
GatherOptions gatherOptions(const ZipJob& job) {
    GatherOptions g;
    g.fileSpec = job.spec;
    g.storedDirNames = job.names;
    g.storeEmptySubDirs = job.storeEmptyDirs;
    g.includeHiddenDirs = true;
    g.attributes.insert(fsHidden);
    return g;
}

// In delete mode the spec is passed on as name patterns to match against the stored entries, and
// nothing is read from disk; every other mode gathers the spec's files and folders from disk as
// sources.
UpdateResult runZip(const ZipJob& job, RecordingEvents& ev) {
    UpdateRequest rq;
    rq.archivePath = job.archive;
    rq.mode = job.mode;
    if (job.mode == swDelete)
        rq.deletePatterns = job.spec;
    else
        rq.sources = gatherSources(gatherOptions(job), {});
    // Each run builds its own writer from the job's settings, so nothing carries over between runs
    // except the archive file itself.
    zip::ZipFormatWriter writer(job.settings);
    return runArchiveUpdate(writer, rq, ev);
}

// A folder with the kinds of content a writer must handle.
std::map<std::string, std::string> makeSampleTree(const std::string& root) {
    // The content covers long compressible text, incompressible random bytes, a zero-length file,
    // a non-ASCII path and a nested folder; the returned map is what extraction must give back.
    std::map<std::string, std::string> files = {
        {"text.txt", std::string(100000, 'a') + "end"},
        {"random.bin", randomBytes(70000, 7)},
        {"empty.dat", ""},
        {"文档/说明.txt", "UTF-8 名字\n"},
        {"sub/deeper/note.md", "# note\n"},
    };
    for (const auto& [rel, content] : files) writeFile(root + "/" + rel, content);
    // The empty folder is made apart from the map, so tree comparisons see files only, and tests
    // check the folder on its own.
    fs::create_directories(root + "/emptydir");
    return files;
}

}  // namespace

TEST(ZipWriter, NewArchivesAreReadBackByTheReferenceTools) {
    struct Case {
        bool store;
        TDeflateType type;
        const char* method;  // as 7z names it from the method and the deflate flag bits
    };
    // The first case sets storeOnly with the normal deflate type; the expected "Store" shows that
    // storeOnly wins over any deflate type.
    const Case cases[] = {{true, dtDeflateN, "Store"},
                          {false, dtDeflateS, "Deflate:Fastest"},
                          {false, dtDeflateF, "Deflate:Fast"},
                          {false, dtDeflateN, "Deflate"},
                          {false, dtDeflateX, "Deflate:Maximum"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TempFolder tmp;
        const auto files = makeSampleTree(tmp / "src");
        ZipJob job;
        job.archive = tmp / "out.zip";
        job.spec = {tmp / "src/"};
        job.settings.storeOnly = c.store;
        job.settings.deflateType = c.type;
        RecordingEvents ev;
        const UpdateResult r = runZip(job, ev);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.processed, 5);  // files only; the empty folder is an entry but not a file
        EXPECT_EQ(ev.lastProgress, 100);

        // Both reference tools must pass their own integrity test before the content is compared.
        EXPECT_EQ(run("7z t " + shellQuoted(job.archive)).status, 0);
        EXPECT_EQ(run("unzip -tq " + shellQuoted(job.archive)).status, 0);
        ASSERT_EQ(run("7z x -o" + shellQuoted(tmp / "x") + " " + shellQuoted(job.archive)).status, 0);
        // Extraction by 7z must give back exactly the files of the sample map, names and bytes
        // alike.
        EXPECT_EQ(treeContents(tmp.path() / "x"), files);
        EXPECT_TRUE(fs::is_directory(tmp.path() / "x/emptydir"));

        const auto listing = listWith7z(job.archive);
        EXPECT_EQ(listing.at("text.txt").method, c.method);
        // Incompressible data is stored even when deflate was asked for.
        EXPECT_EQ(listing.at("random.bin").method, "Store");
        // The empty folder must be stored as a folder entry, which 7z marks with "+".
        EXPECT_EQ(listing.at("emptydir").folder, "+");
    }
}

TEST(ZipWriter, AesEntriesOpenOnlyWithThePassword) {
    TempFolder tmp;
    const auto files = makeSampleTree(tmp / "src");
    ZipJob job;
    job.archive = tmp / "aes.zip";
    job.spec = {tmp / "src/"};
    job.settings.password = "s3cret pässword";
    // The dereferenced temporary lives until the end of the statement, which is long enough
    // because this test never reads the events.
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);

    const auto listing = listWith7z(job.archive, job.settings.password);
    // Only a password is set and no cipher is chosen, so the default shown here is AES-256 over
    // deflate.
    EXPECT_EQ(listing.at("text.txt").method, "AES-256 Deflate");
    EXPECT_EQ(listing.at("text.txt").encrypted, "+");
    // Folder entries carry no data, so they are left unencrypted even in an encrypted archive.
    EXPECT_EQ(listing.at("emptydir").encrypted, "-");
    EXPECT_EQ(run("7z t -p" + shellQuoted(job.settings.password) + " " + shellQuoted(job.archive)).status, 0);
    // A wrong password and an empty password must both fail the test run, so every file entry
    // really needs the key.
    EXPECT_NE(run("7z t -pwrong " + shellQuoted(job.archive)).status, 0);
    EXPECT_NE(run("7z t -p '' " + shellQuoted(job.archive)).status, 0);
    ASSERT_EQ(run("7z x -p" + shellQuoted(job.settings.password) + " -o" + shellQuoted(tmp / "x") + " " +
                  shellQuoted(job.archive))
                  .status,
              0);
    EXPECT_EQ(treeContents(tmp.path() / "x"), files);
    // The password must not show up anywhere in the archive's raw bytes.
    EXPECT_EQ(readFile(job.archive).find(job.settings.password), std::string::npos);
}

TEST(ZipWriter, TraditionalEncryptionOpensInUnzip) {
    TempFolder tmp;
    const auto files = makeSampleTree(tmp / "src");
    ZipJob job;
    job.archive = tmp / "pk.zip";
    job.spec = {tmp / "src/"};
    job.settings.password = "letmein";
    job.settings.encryption = zip::Encryption::Traditional;
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);

    EXPECT_EQ(run("unzip -tq -P letmein " + shellQuoted(job.archive)).status, 0);
    EXPECT_NE(run("unzip -tq -P wrong " + shellQuoted(job.archive)).status, 0);
    ASSERT_EQ(run("unzip -q -P letmein -d " + shellQuoted(tmp / "x") + " " + shellQuoted(job.archive)).status, 0);
    EXPECT_EQ(treeContents(tmp.path() / "x"), files);
    // 7z reports the traditional cipher as "ZipCrypto" together with the compression method.
    EXPECT_EQ(listWith7z(job.archive, "letmein").at("text.txt").method, "ZipCrypto Deflate");
}

TEST(ZipWriter, StoreFilesOfTypeStoresThoseExtensions) {
    TempFolder tmp;
    writeFile(tmp / "src/inner.ZIP", std::string(5000, 'z'));
    writeFile(tmp / "src/plain.txt", std::string(5000, 'z'));
    ZipJob job;
    job.archive = tmp / "out.zip";
    job.spec = {tmp / "src/"};
    // The first extension is given with a leading dot and in lower case.
    job.settings.storeExtensions = {".zip", "GZ"};
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);
    const auto listing = listWith7z(job.archive);
    // The match ignores case, since ".zip" stores "inner.ZIP"; plain.txt, with the same content,
    // is still deflated, so only the extension decided this.
    EXPECT_EQ(listing.at("inner.ZIP").method, "Store");
    EXPECT_EQ(listing.at("plain.txt").method, "Deflate");
}

TEST(ZipWriter, UpdateCopiesKeptEntriesByteForByte) {
    TempFolder tmp;
    writeFile(tmp / "src/a.txt", "alpha alpha alpha");
    writeFile(tmp / "src/b.txt", "old b");
    writeFile(tmp / "src/sub/c.txt", "gamma");
    // An archive another tool wrote, with a comment and data descriptors (streamed input).
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && zip -qr -fd ../made.zip a.txt b.txt sub && "
                  "echo 'made elsewhere' | zip -qz ../made.zip")
                  .status,
              0);
    const std::string archive = tmp / "made.zip";
    // The raw bytes before the update are kept so that kept entries can later be compared byte for
    // byte.
    const std::string before = readFile(archive);
    const int fd = ::open(archive.c_str(), O_RDONLY);
    zip::StoredArchive old;
    WriteFailure failure;
    // Parsing the old central directory gives each entry's local header offset and raw size, which
    // locate its bytes in the snapshot.
    ASSERT_TRUE(zip::readStoredArchive(fd, before.size(), &old, &failure));
    ::close(fd);

    // b.txt grows, so every entry stored after it has to move and can only match by content, not
    // by offset.
    writeFile(tmp / "src/b.txt", "new b, longer than before");
    writeFile(tmp / "src/d.txt", "delta");
    ZipJob job;
    job.archive = archive;
    // The two files are named one by one, so with relative names they are stored as "b.txt" and
    // "d.txt" at the archive root.
    job.spec = {tmp / "src/b.txt", tmp / "src/d.txt"};
    RecordingEvents ev;
    const UpdateResult r = runZip(job, ev);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.processed, 2);
    // Only b.txt already exists in the archive, so the replace question comes once; d.txt is new
    // and is added without a question.
    EXPECT_EQ(ev.replaceAsked, std::vector<std::string>{"b.txt"});

    const std::string after = readFile(archive);
    const int fd2 = ::open(archive.c_str(), O_RDONLY);
    zip::StoredArchive now;
    ASSERT_TRUE(zip::readStoredArchive(fd2, after.size(), &now, &failure));
    ::close(fd2);
    // One entry is added and none is lost; the comment written by zip survives the update.
    ASSERT_EQ(now.entries.size(), old.entries.size() + 1);
    EXPECT_EQ(now.comment, old.comment);
    // Comparing by index works because the update keeps the old order of entries.
    for (size_t i = 0; i < old.entries.size(); ++i) {
        const auto& o = old.entries[i];
        const auto& n = now.entries[i];
        EXPECT_EQ(n.central.name, o.central.name);  // b.txt replaced in its old place
        if (o.central.name == "b.txt") continue;
        // Each kept entry's span, rawSize bytes from its local header, must equal the old span
        // even though its offset may have changed.
        EXPECT_EQ(after.substr(n.central.localHeaderOffset, n.rawSize),
                  before.substr(o.central.localHeaderOffset, o.rawSize))
            << o.central.name;
    }
    // New entries are appended after all the old ones.
    EXPECT_EQ(now.entries.back().central.name, "d.txt");
    EXPECT_EQ(run("unzip -tq " + shellQuoted(archive)).status, 0);
    ASSERT_EQ(run("7z x -o" + shellQuoted(tmp / "x") + " " + shellQuoted(archive)).status, 0);
    EXPECT_EQ(readFile(tmp / "x/b.txt"), "new b, longer than before");
    EXPECT_EQ(readFile(tmp / "x/a.txt"), "alpha alpha alpha");
}

TEST(ZipWriter, UpdatesArchivesOtherToolsWroteWithoutChangingTheirEntries) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    // The fixture archives come from the NORVANE_FIXTURES folder; without it the test is skipped,
    // not failed.
    if (!root || !fs::is_directory(root)) GTEST_SKIP() << "no fixtures";
    // Archives the update refuses, and why: the whole file is then left as it was.
    const std::map<std::string, std::string> refused = {
        {"zip/sharpcompress/Infozip.nocomp.multi.zip", "spans two volumes"},
        {"zip/libarchive/test_read_format_zip_encryption_header.zip",
         "its central directory is encrypted (strong encryption)"},
        {"zip/libarchive/test_read_format_zip_extra_padding.zip",
         "its end record's signature is damaged (7z cannot open it either)"},
        {"zip/libarchive/test_read_format_zip_7075_utf8_paths.zip",
         "its local headers name other files than its central directory (unzip -t warns)"},
    };
    TempFolder tmp;
    writeFile(tmp / "added.txt", "added by the update");
    int updated = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        const std::string ext = e.path().extension().string();
        // Only ZIP and JAR files under the zip/ and jar/ subtrees are taken; the damaged subtree
        // is left to its own test.
        if (!e.is_regular_file() || rel.rfind("damaged", 0) == 0 ||
            (rel.rfind("zip/", 0) != 0 && rel.rfind("jar/", 0) != 0) ||
            (ext != ".zip" && ext != ".jar" && ext != ".zipx"))
            continue;
        SCOPED_TRACE(rel);
        // Each fixture is copied under its own extension and updated there, so the fixture folder
        // is never written.
        const std::string copy = tmp / ("work" + ext);
        fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
        // The 7z listing and the raw bytes are taken before the update; refused archives must end
        // byte for byte as they began.
        const auto before = listWith7z(copy);
        const std::string bytes = readFile(copy);

        ZipJob job;
        job.archive = copy;
        job.spec = {tmp / "added.txt"};
        RecordingEvents ev;
        const UpdateResult r = runZip(job, ev);
        // For an archive on the refused list the update must fail, and the copy must still match
        // its original bytes.
        if (refused.count(rel)) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(readFile(copy), bytes);
            continue;
        }
        ASSERT_TRUE(r.ok) << (ev.errors.empty() ? 0 : ev.errors[0]);
        ++updated;
        // Once the added entry is taken out, the listing must match the one from before the
        // update, so no old entry was lost or altered.
        auto after = listWith7z(copy);
        ASSERT_TRUE(after.count("added.txt"));
        after.erase("added.txt");
        if (before.empty()) {  // 7z cannot list some originals (padding, odd zip64 fields)
            const int fd = ::open(e.path().c_str(), O_RDONLY);
            zip::StoredArchive old;
            WriteFailure failure;
            ASSERT_TRUE(zip::readStoredArchive(fd, bytes.size(), &old, &failure));
            ::close(fd);
            // Without a 7z listing to compare, only the count of entries is checked, against the
            // writer's own parse of the original.
            EXPECT_EQ(after.size(), old.entries.size());
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // A floor on the count of updated fixtures keeps the filters above from letting the test pass
    // while it checks almost nothing.
    EXPECT_GT(updated, 70);
}

TEST(ZipWriter, DeleteDropsTheNamedEntriesOnly) {
    struct Case {
        std::vector<std::string> patterns;
        int files;  // the count of files processed
        std::set<std::string> left;
    };
    // A bare name matches at the root only, so sub/b.txt is kept; "sub\\*.*" with a backslash
    // removes sub and all below it; "*.log" matches at any depth but leaves the folders.
    const Case cases[] = {
        {{"b.txt"}, 1, {"a.log", "sub", "sub/b.txt", "sub/deep", "sub/deep/c.log"}},
        {{"sub\\*.*"}, 2, {"a.log", "b.txt"}},
        {{"*.log"}, 2, {"b.txt", "sub", "sub/b.txt", "sub/deep"}},
        {{"sub/deep/c.log", "a.log"}, 2, {"b.txt", "sub", "sub/b.txt", "sub/deep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns.front());
        TempFolder tmp;
        for (const char* f : {"a.log", "b.txt", "sub/b.txt", "sub/deep/c.log"})
            writeFile(tmp / ("src/" + std::string(f)), f);
        // zip run from inside src with "." also stores the folder entries sub and sub/deep, which
        // the expected sets list.
        ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && zip -qr ../t.zip .").status, 0);
        ZipJob job;
        job.archive = tmp / "t.zip";
        job.mode = swDelete;
        job.spec = c.patterns;
        RecordingEvents ev;
        const UpdateResult r = runZip(job, ev);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.processed, c.files);
        std::set<std::string> left;
        // Only the entry paths, the keys of the 7z listing, are compared.
        for (const auto& [path, entry] : listWith7z(job.archive)) left.insert(path);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(run("unzip -tq " + shellQuoted(job.archive)).status, 0);
    }
}

// Refresh compares each source's date with the date of its stored entry: only a newer source
// replaces the entry, and files not yet in the archive are never added.
TEST(ZipWriter, RefreshReplacesOnlyNewerFilesAndAddsNothing) {
    TempFolder tmp;
    writeFile(tmp / "src/old.txt", "v1");
    writeFile(tmp / "src/new.txt", "v1");
    ZipJob job;
    job.archive = tmp / "t.zip";
    job.spec = {tmp / "src/"};
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);

    writeFile(tmp / "src/new.txt", "v2");
    writeFile(tmp / "src/old.txt", "v2 but dated back");
    writeFile(tmp / "src/extra.txt", "not in the archive");
    const auto now = fs::file_time_type::clock::now();
    // new.txt is dated an hour ahead so it counts as newer than its stored entry whatever the
    // clock's resolution.
    fs::last_write_time(tmp / "src/new.txt", now + std::chrono::hours(1));
    // old.txt has new content but is dated 400 days back, so its stored "v1" must stay.
    fs::last_write_time(tmp / "src/old.txt", now - std::chrono::hours(24 * 400));
    job.mode = swRefresh;
    RecordingEvents ev;
    const UpdateResult r = runZip(job, ev);
    ASSERT_TRUE(r.ok);
    // Only new.txt is processed; extra.txt is ignored because the archive has no entry for it.
    EXPECT_EQ(r.processed, 1);
    ASSERT_EQ(run("7z x -o" + shellQuoted(tmp / "x") + " " + shellQuoted(job.archive)).status, 0);
    EXPECT_EQ(treeContents(tmp.path() / "x"),
              (std::map<std::string, std::string>{{"new.txt", "v2"}, {"old.txt", "v1"}}));
}

TEST(ZipWriter, ReplaceAndDuplicateNameQuestionsDecide) {
    TempFolder tmp;
    writeFile(tmp / "a/x.txt", "from a");
    writeFile(tmp / "b/x.txt", "from b");
    writeFile(tmp / "c/x.txt", "from c");
    ZipJob job;
    job.archive = tmp / "t.zip";
    // With no folder names stored, a/x.txt and b/x.txt both map to "x.txt", so the second raises
    // the duplicate-name question.
    job.names = sdNone;
    job.spec = {tmp / "a/x.txt", tmp / "b/x.txt"};
    RecordingEvents ev;
    ev.renameTo = "../../renamed.txt";  // typed names are confined like any entry name
    // The typed name climbs out with "../../", yet it must land as the plain root entry
    // "renamed.txt".
    ASSERT_TRUE(runZip(job, ev).ok);
    EXPECT_EQ(ev.renameAsked, std::vector<std::string>{"x.txt"});

    // The second run adds c/x.txt, which clashes with the stored x.txt, so the replace question is
    // asked this time.
    job.spec = {tmp / "c/x.txt"};
    RecordingEvents refuse;
    refuse.allowReplace = false;
    // Refusing the replacement is not a failure: the run still succeeds and the stored "from a" is
    // kept.
    ASSERT_TRUE(runZip(job, refuse).ok);
    EXPECT_EQ(refuse.replaceAsked, std::vector<std::string>{"x.txt"});
    ASSERT_EQ(run("7z x -o" + shellQuoted(tmp / "x") + " " + shellQuoted(job.archive)).status, 0);
    EXPECT_EQ(treeContents(tmp.path() / "x"),
              (std::map<std::string, std::string>{{"x.txt", "from a"},
                                                  {"renamed.txt", "from b"}}));
}

TEST(ZipWriter, FailedOrCancelledChangeLeavesTheArchiveUntouched) {
    // (A source that vanishes is left out while the rest is written: writer_source_faults_test.)
    enum Fault { Cancel, FullDisk, SkippedEverything };
    for (Fault fault : {Cancel, FullDisk, SkippedEverything}) {
        SCOPED_TRACE(fault);
        TempFolder tmp;
        // Both sources are 300000 bytes, larger than the 100000-byte file limit set below; the
        // starting archive holds one.txt only.
        writeFile(tmp / "src/one.txt", std::string(300000, '1'));
        writeFile(tmp / "src/two.txt", randomBytes(300000, 2));
        ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && zip -q ../t.zip one.txt").status, 0);
        const std::string archive = tmp / "t.zip";
        const std::string before = readFile(archive);

        ZipJob job;
        job.archive = archive;
        job.spec = {tmp / "src/"};
        RecordingEvents ev;
        UpdateResult r;
        if (fault == Cancel) {
            // The events cancel the run during writing; the only error reported must be
            // errUserCanceled.
            ev.cancelAfterBegins = 1;
            r = runZip(job, ev);
            EXPECT_EQ(ev.errors, std::vector<int>{errUserCanceled});
        } else if (fault == FullDisk) {
            // The child may write no more than 100 KB per file: the temporary archive hits that.
            const pid_t child = ::fork();
            if (child == 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{100000, 100000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                RecordingEvents childEvents;
                const UpdateResult cr = runZip(job, childEvents);
                // The child reports success only if the run failed and errDiskFull was the one
                // error raised.
                const bool diskFull = childEvents.errors == std::vector<int>{errDiskFull};
                ::_exit(!cr.ok && diskFull ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The parent has no result of its own, so it records the run as failed for the shared
            // checks below.
            r.ok = false;
        } else {
            // Skipping every source leaves nothing to change: the run counts as ok but must not
            // write the archive.
            ev.skip = [](const std::string&) { return true; };
            r = runZip(job, ev);
        }
        // Of the three faults, only the skip-all run reports success, and none of them writes the
        // archive.
        EXPECT_EQ(r.ok, fault == SkippedEverything);
        EXPECT_FALSE(r.written);
        // The archive keeps its exact bytes and its single entry.
        EXPECT_EQ(readFile(archive), before);
        EXPECT_EQ(listWith7z(archive).size(), 1u);
        // No file whose name begins with "nvw" may be left behind in the folder after any of the
        // three faults.
        for (const auto& f : fs::directory_iterator(tmp.path()))
            EXPECT_NE(f.path().filename().string().rfind("nvw", 0), 0u) << "left " << f.path();
    }
}

TEST(ZipWriter, CommentReplacementKeepsEveryEntry) {
    TempFolder tmp;
    makeSampleTree(tmp / "src");
    ZipJob job;
    job.archive = tmp / "c.zip";
    job.spec = {tmp / "src/"};
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);
    const std::string before = readFile(job.archive);
    // 22 bytes is the size of a ZIP end-of-central-directory record with no comment, so everything
    // before it must survive the change unchanged.
    const size_t endRecord = before.size() - 22;  // no comment yet

    WriteFailure failure;
    const std::string comment = "Norvane 注释\r\nsecond line";
    ASSERT_TRUE(zip::replaceArchiveComment(job.archive, comment, "", false, &failure));
    const std::string after = readFile(job.archive);
    // Only the end record may change; all entries and the central directory keep their bytes.
    EXPECT_EQ(after.substr(0, endRecord), before.substr(0, endRecord));
    std::string read;
    ASSERT_TRUE(zip::readArchiveComment(job.archive, &read, &failure));
    EXPECT_EQ(read, comment);
    // unzip -z prints the archive comment, so the second line after the CRLF must be in its
    // output.
    EXPECT_NE(run("unzip -z " + shellQuoted(job.archive)).output.find("second line"), std::string::npos);
    EXPECT_EQ(run("7z t " + shellQuoted(job.archive)).status, 0);

    // Setting an empty comment gives back the original file exactly, end record included.
    ASSERT_TRUE(zip::replaceArchiveComment(job.archive, "", "", false, &failure));
    EXPECT_EQ(readFile(job.archive), before);

    // Not a ZIP: refused, file unchanged.
    writeFile(tmp / "plain.txt", "no archive here, long enough to look for an end record");
    // A file without an end record is refused with errHeaderNotFound and is left as it was.
    EXPECT_FALSE(zip::replaceArchiveComment(tmp / "plain.txt", "x", "", false, &failure));
    EXPECT_EQ(failure.code, errHeaderNotFound);
    EXPECT_EQ(readFile(tmp / "plain.txt"), "no archive here, long enough to look for an end record");
}

TEST(ZipWriter, ManyEntriesGetZip64EndRecordsAndCanBeUpdated) {
    TempFolder tmp;
    // Sixty-six folders d0 to d65 hold up to 1000 empty files each, made with open so that
    // creating the files stays cheap.
    constexpr int kFiles = 65600;  // beyond the 65535 entries of the classic end record
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = tmp / ("src/d" + std::to_string(i / 1000) + "/f" + std::to_string(i));
        // A folder is created only on the first file of each thousand, the point where i / 1000
        // moves on.
        if (i % 1000 == 0) fs::create_directories(fs::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ZipJob job;
    job.archive = tmp / "many.zip";
    job.spec = {tmp / "src/"};
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);
    writeFile(tmp / "one-more.txt", "x");
    job.spec = {tmp / "one-more.txt"};
    // A second run then updates the zip64 archive, which means reading its zip64 end records back.
    ASSERT_TRUE(runZip(job, *std::make_unique<RecordingEvents>()).ok);
    const RunResult t = run("7z t " + shellQuoted(job.archive));
    EXPECT_EQ(t.status, 0);
    // 7z must count every file, the 65600 from the first run plus the one added, for 65601 in all.
    EXPECT_NE(t.output.find("Files: " + std::to_string(kFiles + 1)), std::string::npos) << t.output;
}

TEST(ZipWriter, MoveRemovesTheSourcesOnlyAfterTheArchiveIsWritten) {
    struct Case {
        TDeleteOptions options;
        bool cancel;
    };
    // Three cases: a move to the trash, a final delete, and a trash move cancelled during writing.
    for (const Case c : {Case{doAllowUndo, false}, Case{doFinal, false}, Case{doAllowUndo, true}}) {
        SCOPED_TRACE(std::to_string(c.options) + (c.cancel ? " cancelled" : ""));
        TempFolder tmp;
        ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        writeFile(tmp / "src/pics/a.jpg", "a");
        writeFile(tmp / "src/pics/sub/b.jpg", "b");
        fs::create_directories(tmp / "src/pics/empty");
        writeFile(tmp / "src/keep.txt", "not named");

        UpdateRequest rq;
        rq.archivePath = tmp / "moved.zip";
        rq.mode = swMove;
        rq.deleteOptions = c.options;
        GatherOptions g;
        g.fileSpec = {tmp / "src/pics/"};
        g.storeEmptySubDirs = true;
        rq.sources = gatherSources(g, {});
        zip::ZipWriteSettings settings;
        zip::ZipFormatWriter writer(settings);
        RecordingEvents ev;
        if (c.cancel) ev.cancelAfterBegins = 2;
        const UpdateResult r = runArchiveUpdate(writer, rq, ev);

        const auto trashed = treeContents(tmp.path() / "data/Trash/files");
        // A cancelled move creates no archive, leaves both source files in place and puts nothing
        // in the trash.
        if (c.cancel) {
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(fs::exists(rq.archivePath));
            EXPECT_EQ(treeContents(tmp.path() / "src/pics").size(), 2u);
            EXPECT_TRUE(trashed.empty());
            continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(listWith7z(rq.archivePath).size(), 3u);
        // The pics folder goes as well, since it is empty once its files are moved; keep.txt was
        // never named and stays.
        EXPECT_FALSE(fs::exists(tmp / "src/pics"));  // emptied folders go too
        EXPECT_TRUE(fs::exists(tmp / "src/keep.txt"));
        if (c.options == doAllowUndo) {
            // The trash holds the moved files by their bare names, and each has a trashinfo record
            // that gives its original path and a deletion date.
            EXPECT_EQ(trashed, (std::map<std::string, std::string>{{"a.jpg", "a"}, {"b.jpg", "b"}}));
            const std::string info = readFile(tmp / "data/Trash/info/b.jpg.trashinfo");
            EXPECT_NE(info.find("Path=" + (tmp / "src/pics/sub/b.jpg")), std::string::npos) << info;
            EXPECT_NE(info.find("DeletionDate="), std::string::npos);
        } else {
            // A final delete removes the sources without putting anything in the trash.
            EXPECT_TRUE(trashed.empty());
        }
    }
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ZipWriter, ArchiveDateFollowsTheDateAttribute) {
    TempFolder tmp;
    writeFile(tmp / "old.txt", "old");
    writeFile(tmp / "newer.txt", "newer");
    // Converts seconds since the epoch into the filesystem clock so dates can be set and compared
    // exactly.
    const auto sys = [](time_t t) {
        return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t));
    };
    fs::last_write_time(tmp / "old.txt", sys(1500000000));
    fs::last_write_time(tmp / "newer.txt", sys(1600000000));
    const std::string archive = tmp / "d.zip";
    const auto write = [&](TDateAttribute attribute, const std::string& file) {
        UpdateRequest rq;
        rq.archivePath = archive;
        rq.dateAttribute = attribute;
        GatherOptions g;
        g.fileSpec = {file};
        rq.sources = gatherSources(g, {});
        zip::ZipWriteSettings settings;
        zip::ZipFormatWriter writer(settings);
        RecordingEvents ev;
        ASSERT_TRUE(runArchiveUpdate(writer, rq, ev).ok);
    };
    // With daMaxFileDate the archive takes the newest date among its entries: first old.txt's
    // 1500000000, then newer.txt's 1600000000 once it is added.
    write(daMaxFileDate, tmp / "old.txt");
    EXPECT_EQ(fs::last_write_time(archive), sys(1500000000));
    write(daMaxFileDate, tmp / "newer.txt");
    EXPECT_EQ(fs::last_write_time(archive), sys(1600000000));
    // The archive is dated back to 1400000000 by hand so that daFileDate can be seen to keep the
    // archive's own date although third.txt is brand new.
    fs::last_write_time(archive, sys(1400000000));
    writeFile(tmp / "third.txt", "3");
    write(daFileDate, tmp / "third.txt");
    EXPECT_EQ(fs::last_write_time(archive), sys(1400000000));
    writeFile(tmp / "fourth.txt", "4");
    write(daSysDate, tmp / "fourth.txt");
    // daSysDate stamps the current time; a margin of five minutes allows for the time the test
    // takes.
    EXPECT_GT(fs::last_write_time(archive), fs::file_time_type::clock::now() - std::chrono::minutes(5));
}

TEST(ZipWriter, DamagedArchivesAreUpdatedSoundlyOrLeftAlone) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::is_directory(fs::path(root) / "damaged")) GTEST_SKIP() << "no fixtures";
    TempFolder tmp;
    writeFile(tmp / "added.txt", "added");
    int seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "damaged")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".zip" && ext != ".zipx" && ext != ".jar")) continue;
        SCOPED_TRACE(e.path().string());
        ++seen;
        const std::string copy = tmp / "work.zip";
        fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
        const std::string bytes = readFile(copy);
        ZipJob job;
        job.archive = copy;
        job.spec = {tmp / "added.txt"};
        RecordingEvents ev;
        // A refused update must leave the copy byte for byte as it was and report exactly one
        // error.
        if (!runZip(job, ev).ok) {
            EXPECT_EQ(readFile(copy), bytes);
            EXPECT_EQ(ev.errors.size(), 1u);
            continue;
        }
        // Kept entries are copied as they were, damage included; the directory is sound.
        const int fd = ::open(copy.c_str(), O_RDONLY);
        zip::StoredArchive now;
        WriteFailure failure;
        // After a successful update the writer's own reader must parse the result, and the added
        // file must be the last entry.
        EXPECT_TRUE(zip::readStoredArchive(fd, fs::file_size(copy), &now, &failure));
        ::close(fd);
        ASSERT_FALSE(now.entries.empty());
        EXPECT_EQ(now.entries.back().central.name, "added.txt");
    }
    // More than five damaged fixtures must have been tried, so an empty folder cannot pass for a
    // test run.
    EXPECT_GT(seen, 5);
}

// Files are deflated ahead on worker threads (up to 16 MiB each) and larger ones streamed; with
// many files of both kinds in one archive, order, sizes and content all come back through unzip.
TEST(ZipWriter, ManyFilesDeflatedAheadAndOneStreamedComeBackInOrder) {
    TempFolder tmp;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 40; ++i) {
        // Every third file is random .bin data and the rest are .txt runs of one letter, up to
        // 352000 bytes; names f100 to f139 keep a stable sorted order.
        const std::string name = "f" + std::to_string(100 + i) + (i % 3 ? ".txt" : ".bin");
        files[name] = i % 3 ? std::string(size_t(1000 + i * 9000), char('a' + i % 26)) + std::to_string(i)
                            : randomBytes(size_t(3000 + i * 500), uint32_t(i));
    }
    std::string big;
    while (big.size() < (size_t(17) << 20)) big += "line " + std::to_string(big.size()) + " of a large log\n";
    files["zz-large.log"] = big;
    for (const auto& [rel, content] : files) writeFile(tmp / ("src/" + rel), content);

    ZipJob job;
    job.archive = tmp / "many.zip";
    job.spec = {tmp / "src/"};
    job.settings.deflateType = dtDeflateX;
    RecordingEvents ev;
    ASSERT_TRUE(runZip(job, ev).ok);
    EXPECT_EQ(ev.lastProgress, 100);
    EXPECT_EQ(run("unzip -tq " + shellQuoted(job.archive)).status, 0);
    ASSERT_EQ(run("unzip -q -d " + shellQuoted(tmp / "x") + " " + shellQuoted(job.archive)).status, 0);
    EXPECT_EQ(treeContents(tmp.path() / "x"), files);
    const auto listing = listWith7z(job.archive);
    // The streamed file and the files deflated ahead must come out with the same method at maximum
    // strength.
    EXPECT_EQ(listing.at("zz-large.log").method, "Deflate:Maximum");
    EXPECT_EQ(listing.at("f101.txt").method, "Deflate:Maximum");
}
