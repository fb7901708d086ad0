// Sources that let a writer down while it reads them: a file that vanishes, grows or shrinks is
// left out and reported, the entry it was to replace stays as it was (also its later namesakes),
// every other file goes in, and the reference tools find each header in agreement with its data.
#include <gtest/gtest.h>

#include "engine/components/comp_gzip.h"
#include "engine/formats/lha/lha_writer.h"
#include "engine/formats/tar/tar_writer.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/update_run.h"
#include "writer_test_support.h"

using namespace norvane;
using namespace norvane::engine;
using namespace writer_test;

namespace {

// The three ways a source is made to fail under the writer. SCOPED_TRACE prints the fault as its
// number: 0 Vanish, 1 Grow, 2 Shrink.
enum Fault { Vanish, Grow, Shrink };

// Arms events to strike `victim` once: before it is opened (Vanish) or after its first piece.
void strike(RecordingEvents& ev, const std::string& victim, Fault fault, bool* struck) {
    // Both lambdas are copied into the events by value, so the name of the file last begun is
    // shared through this pointer and outlives strike.
    auto current = std::make_shared<std::string>();
    // begin passes each file here before it is read. The file is recorded, and for Vanish the
    // victim is deleted right then, so the writer finds it gone when it opens it. The lambda never
    // asks to skip, and struck is set only if the removal worked.
    ev.skip = [=](const std::string& file) {
        *current = file;
        if (file == victim && fault == Vanish && !*struck) *struck = fs::remove(victim);
        return false;
    };
    // Gets the per-file figure from progress and changes the victim once, after its first nonzero
    // report. Grow appends 100000 random bytes; Shrink cuts the 600000-byte file to 1000.
    ev.onProgress = [=](int byFile) {
        // A zero figure is ignored, so the change comes only after the writer has read part of the
        // file at its first size. Vanish is dealt with in skip instead.
        if (*current != victim || fault == Vanish || *struck || byFile == 0) return;
        if (fault == Grow) std::ofstream(victim, std::ios::app) << randomBytes(100000, 5);
        if (fault == Shrink) fs::resize_file(victim, 1000);
        *struck = true;
    };
}

// The files an archive extracts to, by the tool that reads it best.
std::map<std::string, std::string> extracted(const std::string& archive, const fs::path& into) {
    // Chooses the tool by suffix. For t.zip the command is unzip -q -d 'into' 't.zip'; for t.tar
    // it is tar -xf 't.tar' -C 'into'.
    const bool zip = archive.ends_with(".zip");
    fs::create_directories(into);
    // lha is started inside the target folder because its xq command extracts into the current
    // directory.
    const RunResult r = archive.ends_with(".lzh")
                            ? run("cd " + shellQuoted(into.string()) + " && lha xq " + shellQuoted(archive))
                            : run((zip ? "unzip -q -d " : "tar -xf " + shellQuoted(archive) + " -C ") +
                                  shellQuoted(into.string()) + (zip ? " " + shellQuoted(archive) : ""));
    // A failing tool is reported with its output, but the tree is still returned, so the content
    // comparison shows what did come out.
    EXPECT_EQ(r.status, 0) << r.output;
    return treeContents(into);
}

}  // namespace

TEST(WriterSourceFaults, WritersLeaveTheSourceOutAndKeepTheOldEntry) {
    const struct {
        const char* format;
        const char* victim;  // one.bin replaces an old entry, two.bin is new
        Fault fault;
    } cases[] = {
        {"zip", "one.bin", Vanish}, {"zip", "two.bin", Grow}, {"zip", "one.bin", Shrink},
        {"tar", "one.bin", Grow},   {"tar", "two.bin", Shrink}, {"tar", "one.bin", Vanish},
        {"lzh", "one.bin", Grow},   {"lzh", "two.bin", Vanish}, {"lzh", "one.bin", Shrink},
    };
    // Every case gets its own temporary folder, so no archive or source carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.victim + " " + std::to_string(c.fault));
        TempFolder tmp;
        const std::string archive = tmp / (std::string("t.") + c.format);
        writeFile(tmp / "src/keep.txt", "kept as it is");
        writeFile(tmp / "src/one.bin", "first old one");
        const std::string inSrc = "cd " + shellQuoted(tmp / "src") + " && ";
        lha::LhaWriteSettings lhaSettings;
        lha::LhaFormatWriter lhaWriter(lhaSettings);
        if (std::string(c.format) == "lzh") {  // no reference tool writes LHA; ours makes the old one
            // The old LHA archive is built by our own writer, and the same writer object then does
            // the update.
            UpdateRequest first;
            first.archivePath = archive;
            GatherOptions g;
            g.fileSpec = {tmp / "src/keep.txt", tmp / "src/one.bin"};
            first.sources = gatherSources(g, {});
            RecordingEvents quiet;
            ASSERT_TRUE(runArchiveUpdate(lhaWriter, first, quiet).ok);
        } else if (std::string(c.format) == "zip") {
            ASSERT_EQ(run(inSrc + "zip -q ../t.zip keep.txt one.bin").status, 0);
        } else {  // a tar may hold a name twice; the later one wins on extraction
            ASSERT_EQ(run(inSrc + "tar -cf ../t.tar keep.txt one.bin").status, 0);
            // The tar now holds one.bin twice, and "second old one" is the copy tar extracts.
            writeFile(tmp / "src/one.bin", "second old one");
            ASSERT_EQ(run(inSrc + "tar -rf ../t.tar one.bin").status, 0);
        }
        // Read after the old archive is built, this is what one.bin must extract to if the new one
        // fails: "first old one" for zip and lzh, "second old one" for tar.
        const std::string oldOne = readFile(tmp / "src/one.bin");
        // Different seeds give two different files, both far larger than the 1000 bytes the Shrink
        // fault leaves.
        const std::map<std::string, std::string> fresh = {{"one.bin", randomBytes(600000, 1)},
                                                          {"two.bin", randomBytes(600000, 2)}};
        for (const auto& [name, content] : fresh) writeFile(tmp / ("src/" + name), content);
        const std::string victim = tmp / ("src/" + std::string(c.victim));

        RecordingEvents ev;
        bool struck = false;
        strike(ev, victim, c.fault, &struck);
        UpdateRequest rq;
        rq.archivePath = archive;
        GatherOptions g;
        // keep.txt is not a source; it comes only from the old archive and must survive as it was.
        g.fileSpec = {tmp / "src/one.bin", tmp / "src/two.bin"};
        rq.sources = gatherSources(g, {});
        zip::ZipWriteSettings zipSettings;
        zip::ZipFormatWriter zipWriter(zipSettings);
        tar::TarWriteSettings tarSettings;
        tar::TarFormatWriter tarWriter(tarSettings);
        // Picks the writer by format; lzh reuses the writer that built the old archive.
        ArchiveFormatWriter& writer = std::string(c.format) == "zip"   ? static_cast<ArchiveFormatWriter&>(zipWriter)
                                      : std::string(c.format) == "tar" ? static_cast<ArchiveFormatWriter&>(tarWriter)
                                                                       : lhaWriter;
        const UpdateResult r = runArchiveUpdate(writer, rq, ev);

        // A fault that never fired would make every later check meaningless, so the case stops
        // here.
        ASSERT_TRUE(struck);
        EXPECT_TRUE(r.ok && r.written);
        EXPECT_EQ(r.leftOut, 1);
        EXPECT_EQ(r.processed, 1);
        // The code tells a vanished file (errFileNotFound) apart from one whose size changed while
        // it was read (errFileSizeDifferent).
        EXPECT_EQ(ev.errors, std::vector<int>{c.fault == Vanish ? errFileNotFound : errFileSizeDifferent});
        EXPECT_EQ(ev.errorFiles, std::vector<std::string>{victim});
        std::map<std::string, std::string> expected = {{"keep.txt", "kept as it is"}, {"one.bin", fresh.at("one.bin")},
                                                       {"two.bin", fresh.at("two.bin")}};
        // A failed one.bin keeps its old entry; a failed two.bin had no old entry, so it is simply
        // absent.
        if (std::string(c.victim) == "one.bin")
            expected["one.bin"] = oldOne;
        else
            expected.erase("two.bin");
        EXPECT_EQ(extracted(archive, tmp.path() / "out"), expected);
        // 7z t checks every entry's header against its data.
        EXPECT_EQ(run("7z t " + shellQuoted(archive)).status, 0);
        if (std::string(c.format) == "tar") {  // both old versions stay when the new one fails
            std::istringstream names(run("tar -tf " + shellQuoted(archive)).output);
            int ones = 0;
            // Counts listing lines that are exactly one.bin. When two.bin fails, the new one.bin
            // replaces both old copies, leaving one.
            for (std::string line; std::getline(names, line);) ones += line == "one.bin";
            EXPECT_EQ(ones, std::string(c.victim) == "one.bin" ? 2 : 1);
        }
    }
}

// The only source is gathered while it exists and removed before the update. This is tried against
// the existing t.zip and against a new.zip that does not yet exist.
TEST(WriterSourceFaults, WhenEverySourceIsLeftOutNothingIsWritten) {
    TempFolder tmp;
    writeFile(tmp / "src/keep.txt", "kept");
    ASSERT_EQ(run("cd " + shellQuoted(tmp / "src") + " && zip -q ../t.zip keep.txt").status, 0);
    const std::string before = readFile(tmp / "t.zip");
    writeFile(tmp / "src/gone.txt", "gone");
    for (const std::string& archive : {tmp / "t.zip", tmp / "new.zip"}) {
        SCOPED_TRACE(archive);
        UpdateRequest rq;
        rq.archivePath = archive;
        GatherOptions g;
        g.fileSpec = {tmp / "src/gone.txt"};
        rq.sources = gatherSources(g, {});
        // Removed after gathering, so the failure comes when the writer opens it.
        fs::remove(tmp / "src/gone.txt");
        RecordingEvents ev;
        zip::ZipWriteSettings settings;
        zip::ZipFormatWriter writer(settings);
        const UpdateResult r = runArchiveUpdate(writer, rq, ev);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(ev.errors, std::vector<int>{errFileNotFound});
        // Restored so the next pass's gathering finds it again.
        writeFile(tmp / "src/gone.txt", "gone");
    }
    // The existing archive must be byte for byte unchanged, and no new archive may appear.
    EXPECT_EQ(readFile(tmp / "t.zip"), before);
    EXPECT_FALSE(fs::exists(tmp / "new.zip"));
}

TEST(WriterSourceFaults, GzipWritesNoTargetForASourceThatChanges) {
    TempFolder tmp;
    writeFile(tmp / "in/big.bin", randomBytes(600000, 3));
    writeFile(tmp / "in/small.txt", "small");
    writeFile(tmp / "big.bin.gz", "an existing target the user agreed to replace");
    TGZip gz;
    std::vector<int> errors;
    // Collects error codes only; component, file names and message are ignored.
    gz.OnError = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int code) {
        errors.push_back(code);
    };
    // Lets the existing big.bin.gz be replaced without asking, so only the source fault can keep
    // it.
    gz.ConfirmOverwrites = false;
    bool struck = false;
    // On the first nonzero per-file figure, big.bin is cut to 10 bytes, once, guarded by struck.
    gz.OnProgress = [&](TArcComponent&, uint8_t byFile, uint8_t) {
        if (struck || byFile == 0) return;
        fs::resize_file(tmp / "in/big.bin", 10);
        struck = true;
    };
    gz.SetArchiveFile(tmp / "out.gz");
    gz.FileSpec = {tmp / "in/"};
    EXPECT_EQ(gz.Compress(), 1);
    EXPECT_TRUE(struck);
    EXPECT_EQ(errors, std::vector<int>{errFileSizeDifferent});
    // The target of the source that changed is not written, so the old file stays.
    EXPECT_EQ(readFile(tmp / "big.bin.gz"), "an existing target the user agreed to replace");
    // The other file of the folder is still compressed, and gzip restores its content.
    EXPECT_EQ(run("gzip -dc " + shellQuoted(tmp / "small.txt.gz")).output, "small");
}
