// The writer components as the window drives them: events and their order, OnRead presenting the
// written archive, the required handlers (OnRead, OnNonWriteableArchive), refusals
// (EncryptHeaders, unsupported methods), the delete flow's counts, cancelling from a handler,
// TTar's owner names, TGZip's targets and overwrite question, and the ZIP comment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/components/comp_gzip.h"
#include "engine/components/comp_tar.h"
#include "engine/components/comp_zip.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace writer_test;

namespace {

// Records what a writer tells the window.
struct Log {
    std::vector<std::string> events;
    std::vector<int> errors;
    std::vector<std::string> extended;
    // Only the names, with filenums alongside, are recorded; both vectors grow together in each
    // OnRead call.
    std::vector<std::string> read;  // names presented through OnRead
    std::vector<int> filenums;

    // The handlers capture this, so the Log must stay at one address while the writer runs. The
    // tests that reset it with {} attach it again.
    void attach(TCompBase& w) {
        w.OnActivate = [this](TArcComponent&) { events.push_back("activate"); };
        w.OnDeactivate = [this](TArcComponent&) { events.push_back("deactivate"); };
        w.OnBegin = [this](TArcComponent&, const std::string&, int count, bool&) {
            events.push_back("begin " + std::to_string(count));
        };
        w.OnEnd = [this](TArcComponent&, const std::string&, bool) { events.push_back("end"); };
        w.OnError = [this](TArcComponent&, const std::string&, const std::string& ext,
                           const std::string&, int code) {
            errors.push_back(code);
            extended.push_back(ext);
        };
        w.OnRead = [this](TArcComponent& c, int, int filenum) {
            read.push_back(c.CurrentEntry().FileName);
            filenums.push_back(filenum);
        };
        w.OnTmpFileMoveBegin = [this](TArcComponent&, const std::string&, const std::string&) {
            events.push_back("move");
        };
        w.OnTmpFileMoveEnd = [this](TArcComponent&) { events.push_back("moved"); };
        w.OnDeleteFile = [this](TArcComponent&, const std::string& name, int count, int max) {
            // The format is "delete <name> <count>/<max>", so a test can pick out one step of the
            // deletion by its position.
            events.push_back("delete " + name + " " + std::to_string(count) + "/" + std::to_string(max));
        };
    }
};

}  // namespace

TEST(WriterComponents, NewZipIsPresentedThroughOnRead) {
    TempFolder tmp;
    writeFile(tmp / "pics/a.jpg", std::string(3000, 'a'));
    writeFile(tmp / "pics/sub/b.jpg", "bb");
    fs::create_directories(tmp / "pics/empty");
    TJar jar;
    Log log;
    log.attach(jar);
    int lastProgress = -1;
    jar.OnProgress = [&](TArcComponent&, uint8_t, uint8_t all) { lastProgress = all; };
    jar.SetArchiveFile(tmp / "Archive");  // no extension: DefaultExt ".jar" is added
    jar.FileSpec = {tmp / "pics/"};
    // Names are stored relative to DefaultDir, which is why the entries read back as "pics/a.jpg"
    // and not as full paths.
    jar.StoredDirNames = sdExplorer_UserDefineDefaultDir;
    jar.DefaultDir = tmp.path();
    jar.StoreEmptySubDirs = true;
    EXPECT_EQ(jar.ArcType(), atJar);

    EXPECT_EQ(jar.Compress(), 2);
    EXPECT_EQ(jar.Count(), 2);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(jar.ArchiveFile(), tmp / "Archive.jar");
    EXPECT_EQ(jar.ArcType(), atJar);
    // Two begin/end pairs, each with the file count of 2, come before the temporary file is moved
    // into place. Activate and deactivate bracket everything.
    EXPECT_EQ(log.events, (std::vector<std::string>{"activate", "begin 2", "end", "begin 2", "end",
                                                    "move", "moved", "deactivate"}));
    EXPECT_EQ(lastProgress, 100);
    // OnRead presents three entries, including the empty folder that StoreEmptySubDirs adds,
    // although Compress and Count report 2 files. filenum counts from 1.
    EXPECT_EQ(log.read, (std::vector<std::string>{"pics/a.jpg", "pics/empty/", "pics/sub/b.jpg"}));
    EXPECT_EQ(log.filenums, (std::vector<int>{1, 2, 3}));
    // 3000 bytes of a.jpg plus 2 of b.jpg.
    EXPECT_EQ(jar.UnpackedSizeTotal(), 3002u);
    EXPECT_LT(jar.PackedSizeTotal(), 3002u);
    EXPECT_EQ(run("7z t " + shellQuoted(tmp / "Archive.jar")).status, 0);
}

TEST(WriterComponents, TemporaryFolderOnAnotherFileSystem) {
    TempFolder tmp;
    struct stat here {}, shm {};
    // The test needs /dev/shm to exist, to be writable and to lie on a different device than the
    // test folder. Otherwise it is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(tmp.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no writable folder on another file system";
    writeFile(tmp / "data.bin", randomBytes(200000, 8));
    TZip zip;
    Log log;
    log.attach(zip);
    int moveProgress = -1;
    // Progress of the move from /dev/shm into place; reaching 100 shows that the copy across file
    // systems ran to its end.
    zip.OnTmpFileProgress = [&](TArcComponent&, uint8_t, uint8_t all) { moveProgress = all; };
    zip.SetArchiveFile(tmp / "far.zip");
    zip.TempDir = "/dev/shm";
    zip.FileSpec = {tmp / "data.bin"};
    EXPECT_EQ(zip.Compress(), 1);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(moveProgress, 100);
    EXPECT_EQ(run("7z t " + shellQuoted(tmp / "far.zip")).status, 0);
    // rfind with position 0 is a prefix test: no file beginning "nvw" may be left in /dev/shm.
    for (const auto& f : fs::directory_iterator("/dev/shm"))
        EXPECT_NE(f.path().filename().string().rfind("nvw", 0), 0u) << f.path();
}

TEST(WriterComponents, RequiredHandlersAndRefusalsLeaveTheArchiveAlone) {
    TempFolder tmp;
    writeFile(tmp / "a.txt", "a");
    writeFile(tmp / "b.txt", "b");
    ASSERT_EQ(run("cd " + shellQuoted(tmp.path()) + " && zip -q t.zip a.txt").status, 0);
    const std::string archive = tmp / "t.zip";
    // A snapshot of the archive's bytes; every refusal must leave them identical.
    const std::string before = readFile(archive);

    struct Case {
        const char* label;
        std::function<void(TZip&)> setUp;
        int code;
        std::string extended;
    };
    const Case cases[] = {
        {"no OnRead", [](TZip& z) { z.OnRead = nullptr; }, errRequiredEvent, "OnRead"},
        {"EncryptHeaders", [](TZip& z) { z.EncryptHeaders = true; }, errUnsupportedArcType,
         "EncryptHeaders"},
        {"method", [](TZip& z) { z.CompressMethod = cmLzx; }, errUnsupportedMethod, ""},
        {"read-only, no handler", [&](TZip&) { ::chmod(archive.c_str(), 0444); },
         errRequiredEvent, "OnNonWriteableArchive"},
        {"read-only, declined",
         [&](TZip& z) {
             ::chmod(archive.c_str(), 0444);
             z.OnNonWriteableArchive = [](TArcComponent&, const std::string&, bool& w) { w = false; };
         },
         engine::kErrFileIsReadOnly, ""},
        {"cancelled in OnBegin",
         [](TZip& z) {
             z.OnBegin = [](TArcComponent& c, const std::string&, int, bool&) { c.Cancel(); };
         },
         errUserCanceled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::chmod(archive.c_str(), 0644);
        TZip zip;
        Log log;
        log.attach(zip);
        zip.SetArchiveFile(archive);
        zip.FileSpec = {tmp / "b.txt"};
        c.setUp(zip);
        // Each refusal returns 0 and reports exactly one error. Even so, the event log still
        // starts with activate and ends with deactivate.
        EXPECT_EQ(zip.Compress(), 0);
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], c.code);
        EXPECT_EQ(log.extended[0], c.extended);
        EXPECT_EQ(readFile(archive), before);
        EXPECT_EQ(log.events.front(), "activate");
        EXPECT_EQ(log.events.back(), "deactivate");
    }

    // Agreeing to write a read-only archive writes it and leaves it writable.
    ::chmod(archive.c_str(), 0444);
    TZip zip;
    Log log;
    log.attach(zip);
    zip.OnNonWriteableArchive = [](TArcComponent&, const std::string&, bool& w) { w = true; };
    zip.SetArchiveFile(archive);
    zip.FileSpec = {tmp / "b.txt"};
    EXPECT_EQ(zip.Compress(), 1);
    struct stat st {};
    ::stat(archive.c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // Both the old entry and the new one are presented, so b.txt was added to the existing
    // archive, not written over it.
    EXPECT_EQ(log.read, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(WriterComponents, DeleteAsTheWindowDoesIt) {
    TempFolder tmp;
    for (const char* f : {"a.txt", "sub/b.txt", "sub/c.txt"}) writeFile(tmp / ("src/" + std::string(f)), f);
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && zip -qr ../t.zip .").status, 0);
    TZip zip;
    Log log;
    log.attach(zip);
    bool replaceAsked = false;
    zip.OnReplaceFile = [&](TArcComponent&, const std::string&, const std::string&, TDateTime,
                            TDateTime, int64_t, int64_t, int, int, bool&) { replaceAsked = true; };
    zip.SetArchiveFile(tmp / "t.zip");
    zip.Switch = swDelete;
    // The mask uses a backslash and is matched against the stored "sub/..." names.
    zip.FileSpec = {"sub\\*.*"};
    EXPECT_EQ(zip.Compress(), 2);  // the folder entry goes too but is not a file
    EXPECT_EQ(log.read, std::vector<std::string>{"a.txt"});
    EXPECT_NE(std::find(log.events.begin(), log.events.end(), "delete sub/c.txt 3/3"), log.events.end());

    zip.FileSpec = {"a.txt"};
    // A fresh Log is attached for the second deletion.
    log = {};
    log.attach(zip);
    EXPECT_EQ(zip.Compress(), 1);  // every file is gone: the window removes the archive
    EXPECT_TRUE(log.read.empty());
    // Deleting never asks the replace question.
    EXPECT_FALSE(replaceAsked);
    EXPECT_EQ(run("7z t " + shellQuoted(tmp / "t.zip")).status, 0);
}

TEST(WriterComponents, ReplaceQuestionCarriesBothSides) {
    TempFolder tmp;
    writeFile(tmp / "doc.txt", "first");
    TZip zip;
    Log log;
    log.attach(zip);
    zip.SetArchiveFile(tmp / "r.zip");
    zip.FileSpec = {tmp / "doc.txt"};
    ASSERT_EQ(zip.Compress(), 1);
    writeFile(tmp / "doc.txt", "second, longer");
    std::string asked, with;
    int64_t oldSize = -1, newSize = -1;
    zip.OnReplaceFile = [&](TArcComponent&, const std::string& name, const std::string& newName,
                            TDateTime, TDateTime, int64_t size, int64_t nsize, int, int, bool& r) {
        asked = name;
        with = newName;
        oldSize = size;
        newSize = nsize;
        r = true;
    };
    EXPECT_EQ(zip.Compress(), 1);
    EXPECT_EQ(asked, "doc.txt");
    EXPECT_EQ(with, tmp / "doc.txt");
    // "first" is 5 bytes and "second, longer" 14. The question gets the stored name and the full
    // path on disk of the file that replaces it.
    EXPECT_EQ(oldSize, 5);
    EXPECT_EQ(newSize, 14);
    EXPECT_EQ(run("unzip -p " + shellQuoted(tmp / "r.zip") + " doc.txt").output, "second, longer");
}

TEST(WriterComponents, PasswordAndOwnerNamesReachTheFormats) {
    TempFolder tmp;
    writeFile(tmp / "secret.txt", "classified");
    writeFile(tmp / "stored.bin", randomBytes(88, 5));
    TZip zip;
    Log log;
    log.attach(zip);
    uint64_t packed = 0;
    // Setting this handler replaces the one Log attached, so the writer still has an OnRead, which
    // it requires.
    zip.OnRead = [&](TArcComponent& c, int, int) {
        if (c.CurrentEntry().FileName == "stored.bin") packed = c.CurrentEntry().PackedSize;
    };
    zip.SetArchiveFile(tmp / "p.zip");
    zip.FileSpec = {tmp / "secret.txt", tmp / "stored.bin"};
    zip.SetPassword("pw-1");
    zip.Encryption = zeTraditional;
    zip.CompressMethod = cmStore;
    ASSERT_EQ(zip.Compress(), 2);
    EXPECT_EQ(run("unzip -tq -P pw-1 " + shellQuoted(tmp / "p.zip")).status, 0);
    EXPECT_NE(run("unzip -tq -P other " + shellQuoted(tmp / "p.zip")).status, 0);
    // 100 stored bytes with the 12-byte encryption header show as 88.
    EXPECT_EQ(listWith7z(tmp / "p.zip", "pw-1").at("stored.bin").packed, "100");
    // The component's PackedSize leaves out the 12-byte header: 100 − 12 = 88.
    EXPECT_EQ(packed, 88u);

    TTar tar;
    tar.UnixUName = "ann";
    tar.UnixGName = "staff";
    tar.SetArchiveFile(tmp / "o.tar");
    tar.FileSpec = {tmp / "secret.txt"};
    ASSERT_EQ(tar.Compress(), 1);
    // tar -tvf prints owner and group joined as "ann/staff", so finding that text shows that both
    // names were stored.
    EXPECT_NE(run("tar -tvf " + shellQuoted(tmp / "o.tar")).output.find("ann/staff"), std::string::npos);
}

TEST(WriterComponents, GzipTargetsAndTheOverwriteQuestion) {
    TempFolder tmp;
    writeFile(tmp / "in/one.txt", "one");
    writeFile(tmp / "in/two.txt", "two");
    TGZip gz;
    Log log;
    log.attach(gz);
    // The name has no extension, so ".gz" is added to it; the output folder is created only after
    // this call and before Compress.
    gz.SetArchiveFile(tmp / "out/single");
    fs::create_directories(tmp / "out");
    gz.FileSpec = {tmp / "in/one.txt"};
    EXPECT_EQ(gz.Compress(), 1);
    EXPECT_EQ(run("gzip -dc " + shellQuoted(tmp / "out/single.gz")).output, "one");

    // Several files: each beside the archive name, as its own name plus ".gz".
    gz.SetArchiveFile(tmp / "out/ignored.gz");
    // A folder in FileSpec compresses each file on its own, and the archive name serves only for
    // its folder; so the count is 2.
    gz.FileSpec = {tmp / "in/"};
    EXPECT_EQ(gz.Compress(), 2);
    EXPECT_EQ(run("gzip -dc " + shellQuoted(tmp / "out/two.txt.gz")).output, "two");

    // Existing target: skip, cancel, or overwrite after "ignore" cleared ConfirmOverwrites; with
    // nobody to ask, it stays.
    struct Answer {
        const char* label;
        std::function<void(TArcComponent&, TOverwriteMode&)> answer;  // null: no handler
        int count;
        std::string content;
        std::vector<int> errors;
    };
    const Answer answers[] = {
        {"no handler", nullptr, 0, "one", {errRequiredEvent}},
        {"skip", [](TArcComponent&, TOverwriteMode& m) { m = omSkip; }, 0, "one", {}},
        {"cancel", [](TArcComponent& c, TOverwriteMode&) { c.Cancel(); }, 0, "one", {errUserCanceled}},
        {"ignore", [&](TArcComponent&, TOverwriteMode&) { gz.ConfirmOverwrites = false; }, 1, "uno", {}},
    };
    // The source is changed to "uno", so an overwrite shows in the output and a kept target still
    // reads "one".
    writeFile(tmp / "in/one.txt", "uno");
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.label);
        gz.SetArchiveFile(tmp / "out/single.gz");
        gz.FileSpec = {tmp / "in/one.txt"};
        std::string asked;
        // The handler is cleared on each pass, so the "no handler" case really has none.
        gz.OnFileExists = nullptr;
        if (a.answer)
            gz.OnFileExists = [&](TArcComponent& c, const std::string& name, TDateTime, TOverwriteMode& m) {
                asked = name;
                EXPECT_EQ(c.CurrentEntry().FileName, tmp / "in/one.txt");  // what would replace it
                a.answer(c, m);
            };
        // Errors are cleared for each case; the events keep accumulating and are not checked here.
        log.errors.clear();
        EXPECT_EQ(gz.Compress(), a.count);
        // With no handler nobody is asked, so the name stays empty.
        EXPECT_EQ(asked, a.answer ? tmp / "out/single.gz" : "");
        EXPECT_EQ(log.errors, a.errors);
        EXPECT_EQ(run("gzip -dc " + shellQuoted(tmp / "out/single.gz")).output, a.content);
    }

    // A gzip that holds a tar archive is never replaced by the gzip of one file, whatever the answer.
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "in") + " && tar czf ../out/backup.tar.gz two.txt").status, 0);
    const std::string tarGz = readFile(tmp / "out/backup.tar.gz");
    // With the question turned off, the refusal below can only come from what the target holds.
    gz.ConfirmOverwrites = false;
    gz.SetArchiveFile(tmp / "out/backup.tar.gz");
    gz.FileSpec = {tmp / "in/one.txt"};
    log.errors.clear();
    EXPECT_EQ(gz.Compress(), 0);
    EXPECT_EQ(log.errors, std::vector<int>{errUnsupportedArcType});
    EXPECT_EQ(readFile(tmp / "out/backup.tar.gz"), tarGz);

    // Deleting from the tar.gz through the gzip writer is refused with the same code.
    gz.Switch = swDelete;
    log = {};
    log.attach(gz);
    EXPECT_EQ(gz.Compress(), 0);
    EXPECT_EQ(log.errors, std::vector<int>{errUnsupportedArcType});
}

TEST(WriterComponents, ZipCommentThroughTheWriter) {
    TempFolder tmp;
    writeFile(tmp / "a.txt", "a");
    ASSERT_EQ(run("cd " + shellQuoted(tmp.path()) + " && zip -q c.zip a.txt").status, 0);
    TZip zip;
    Log log;
    log.attach(zip);
    zip.SetArchiveFile(tmp / "c.zip");
    EXPECT_EQ(zip.GetZipCommentLength(), 0);
    ASSERT_TRUE(zip.SetZipComment("注释 written by the window"));
    std::string text;
    ASSERT_TRUE(zip.GetZipComment(text));
    EXPECT_EQ(text, "注释 written by the window");
    // The length is in bytes: the two multi-byte UTF-8 characters count as their encoded size, not
    // as two.
    EXPECT_EQ(zip.GetZipCommentLength(), static_cast<int>(text.size()));
    ASSERT_TRUE(zip.SetZipComment(""));
    EXPECT_EQ(zip.GetZipCommentLength(), 0);

    ::chmod((tmp / "c.zip").c_str(), 0444);
    // A read-only archive needs the OnNonWriteableArchive answer; with no handler set the change
    // fails, and the missing handler's name is the extended text.
    EXPECT_FALSE(zip.SetZipComment("needs the question"));
    EXPECT_EQ(log.extended.back(), "OnNonWriteableArchive");
    writeFile(tmp / "plain.txt", "not a zip archive at all, but long enough");
    zip.SetArchiveFile(tmp / "plain.txt");
    // -1 marks a file that is not a ZIP archive, which is distinct from 0 for a ZIP with no
    // comment.
    EXPECT_EQ(zip.GetZipCommentLength(), -1);
}
