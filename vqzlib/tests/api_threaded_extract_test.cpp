// Extracting and testing with entries decoded ahead on worker threads (the default) against one
// entry at a time (NORVANE_THREADS=1): the same files, results and events in the same order, with
// overwrite questions, damaged entries and passed-over entries in the mix; a stop at any point
// gives the same result either way and leaves no file that was not reported as done.
#include "vqz_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

using namespace vqztest;

namespace {

// The entries of an archive without comments, each as its bytes; a file entry can be rebuilt
// from its parts with a different header.
struct RawEntry {
    Bytes bytes;
    bool isFile = false;
    FileSpec spec;
};

std::vector<RawEntry> entriesOf(const Bytes& archive) {
    std::vector<RawEntry> entries;
    for (size_t at = 22; at < archive.size() && uint8_t(archive[at + 2]) != 0x24;) {
        RawEntry e;
        const size_t headerLength = le16(archive, at + 3);
        e.isFile = uint8_t(archive[at + 2]) == 0x22;
        size_t length = headerLength;
        if (e.isFile) {
            length += le32(archive, at + 20);
            e.spec.name = archive.substr(at + 34, le16(archive, at + 28));
            e.spec.method = uint8_t(archive[at + 10]);
            e.spec.level = uint8_t(archive[at + 11]);
            e.spec.dateTime = le32(archive, at + 12);
            e.spec.originalSize = le32(archive, at + 24);
            e.spec.attributes = le32(archive, at + 30);
            e.spec.data = archive.substr(at + headerLength, le32(archive, at + 20));
        }
        e.bytes = archive.substr(at, length);
        entries.push_back(e);
        at += length;
    }
    return entries;
}

class ThreadedExtract : public ::testing::Test {
protected:
    // The tree and its archives are made once for the suite.
    static void SetUpTestSuite() {
        tree_ = new TempDir;
        const TempDir& dir_ = *tree_;
        // One file large enough to be streamed in its turn rather than decoded ahead.
        writeMixedTree(dir_ / "src", 8700000);
        setenv("NORVANE_THREADS", "1", 1);
        Names names({dir_ / "src"});
        AddOptions o = addOptions(3, 2);
        ASSERT_EQ(VqzAddFiles((dir_ / "good.vqz").c_str(), names.get(), &o, nullptr, 0), 0);

        // The same archive with damage a codec finds: a size one short, and bytes it cannot
        // decode under an intact CRC-32.
        std::vector<Bytes> damaged;
        int files = 0;
        for (const RawEntry& e : entriesOf(readFile(dir_ / "good.vqz"))) {
            if (!e.isFile || e.spec.level == 0 || e.spec.data.empty()) {
                damaged.push_back(e.bytes);
                continue;
            }
            FileSpec spec = e.spec;
            if (files % 5 == 1) spec.originalSize -= 1;
            if (files % 5 == 3) std::memset(spec.data.data() + spec.data.size() / 2, 0x5A, std::min<size_t>(spec.data.size() / 2, 64));
            damaged.push_back(build::file(spec));
            ++files;
        }
        ASSERT_GT(files, 10);
        writeFile(dir_ / "damaged.vqz", build::archive(damaged));
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    void TearDown() override { unsetenv("NORVANE_THREADS"); }

    struct Run {
        int32_t result = 0;
        std::vector<Event> events;
        std::map<std::string, Bytes> files;
    };

    // Extracts into a fresh folder "out" that already holds a few of the files (so overwrite
    // questions come), answering through reply.
    Run extract(const std::string& archive, const char* threads, std::function<int32_t(const Event&)> reply) {
        const std::string out = "out";
        setenv("NORVANE_THREADS", threads, 1);
        fs::remove_all(dir_ / out);
        writeFile(dir_ / (out + "/src/notes.log"), "old notes");
        writeFile(dir_ / (out + "/src/many/f3.h"), "old f3");
        writeFile(dir_ / (out + "/src/many/f4.h"), "old f4");
        writeFile(dir_ / (out + "/src/big/blob.raw"), "old blob");
        Run run;
        Recorder rec;
        rec.reply = [&](ProgressInfo&, const Event& e) { return reply(e); };
        Names names({"*.*"});
        ExtractOptions o = extractOptions(dir_ / out, 2);
        run.result = VqzExtractFiles(archive.c_str(), names.get(), &o, Recorder::callback, 9);
        run.events = rec.events;
        run.files = tree(dir_ / out);
        return run;
    }

    static inline TempDir* tree_ = nullptr;
    const TempDir& dir_ = *tree_;
};

// Overwrite questions answered yes, no, yes: entries passed over after being decoded ahead.
int32_t mixedAnswers(const Event& e) {
    if (e.event != evOverwriteQuery) return rcContinue;
    return e.name.find("f3") != std::string::npos ? rcNo : rcYes;
}

TEST_F(ThreadedExtract, SameFilesAndEventsAsOneEntryAtATime) {
    for (const char* archive : {"good.vqz", "damaged.vqz"}) {
        SCOPED_TRACE(archive);
        const Run single = extract(dir_ / archive, "1", mixedAnswers);
        EXPECT_EQ(single.result, std::string(archive) == "good.vqz" ? 0 : 5);
        EXPECT_EQ(single.files.at("src/many/f3.h"), "old f3");
        EXPECT_FALSE(single.events.empty());
        for (const char* threads : {"0", "2", "5"}) {
            SCOPED_TRACE(threads);
            const Run threaded = extract(dir_ / archive, threads, mixedAnswers);
            EXPECT_EQ(threaded.result, single.result);
            EXPECT_TRUE(threaded.files == single.files);
            expectSameEvents(threaded.events, single.events);
        }
    }
    // The good archive gives back the tree it was made from.
    const Run good = extract(dir_ / "good.vqz", "0", [](const Event&) { return int32_t(rcYesToAll); });
    ASSERT_EQ(good.result, 0);
    EXPECT_TRUE(good.files.at("src/big/large.raw") == readFile(dir_ / "src/big/large.raw"));
    EXPECT_TRUE(good.files.at("src/data.bin") == readFile(dir_ / "src/data.bin"));
    EXPECT_EQ(good.files.size(), tree(dir_ / "src").size() + 1);
}

TEST_F(ThreadedExtract, AStopAnywhereGivesTheSameResultAndNoFileNotDone) {
    const Run full = extract(dir_ / "damaged.vqz", "1", mixedAnswers);
    ASSERT_GT(full.events.size(), 40u);
    std::mt19937 rng(4711);
    for (int round = 0; round < 6; ++round) {
        const size_t stopAt = 1 + rng() % (full.events.size() - 1);
        SCOPED_TRACE("stop at event " + std::to_string(stopAt));
        std::vector<Run> runs;
        for (const char* threads : {"1", "0"}) {
            size_t seen = 0;
            runs.push_back(extract(dir_ / "damaged.vqz", threads, [&](const Event& e) {
                return ++seen >= stopAt ? int32_t(rcStop) : mixedAnswers(e);
            }));
        }
        EXPECT_EQ(runs[1].result, runs[0].result);
        EXPECT_TRUE(runs[1].files == runs[0].files);
        expectSameEvents(runs[1].events, runs[0].events);

        // Every file is one that was there before or one reported done, whole.
        std::map<std::string, Bytes> expected = {{"src/notes.log", "old notes"}, {"src/many/f3.h", "old f3"},
                                                 {"src/many/f4.h", "old f4"}, {"src/big/blob.raw", "old blob"}};
        for (const Event& e : runs[1].events)
            if (e.event == evExtractDone) {
                const std::string rel = fs::relative(e.name2, dir_ / "out").string();
                expected[rel] = readFile(dir_ / rel);
            }
        for (const auto& [rel, content] : runs[1].files) {
            if (content == "<dir>") continue;
            EXPECT_TRUE(expected.count(rel) && expected[rel] == content) << rel;
        }
    }
}

// A 0 reply to one evProgress of an entry a worker is still decoding (a long text, whose codec
// hands its bytes over as it goes) stops that entry alone, wherever in the entry it comes: no
// further progress for it, no file for it, the entry after it extracted whole, and all of it as
// with one entry at a time.
TEST_F(ThreadedExtract, AStopInsideAnEntryDecodedAheadEndsThatEntryOnly) {
    writeFile(dir_ / "story/long.txt", textBytes(4000000, 21));
    writeFile(dir_ / "story/after.txt", textBytes(200000, 22));
    setenv("NORVANE_THREADS", "1", 1);
    Names names({dir_ / "story"});
    AddOptions o = addOptions(3, 2);
    ASSERT_EQ(VqzAddFiles((dir_ / "story.vqz").c_str(), names.get(), &o, nullptr, 0), 0);

    const auto isLongProgress = [](const Event& e) {
        return e.event == evProgress && e.name.find("long.txt") != std::string::npos;
    };
    const Run full = extract(dir_ / "story.vqz", "1", mixedAnswers);
    const size_t longProgress = size_t(std::count_if(full.events.begin(), full.events.end(), isLongProgress));
    ASSERT_GT(longProgress, 3u);

    std::mt19937 rng(1234);
    for (const size_t stopAt : {size_t(1), 2 + rng() % (longProgress - 2), longProgress}) {
        SCOPED_TRACE("stop at progress " + std::to_string(stopAt) + " of " + std::to_string(longProgress));
        std::vector<Run> runs;
        for (const char* threads : {"1", "2", "0"}) {
            SCOPED_TRACE(threads);
            size_t seen = 0;
            runs.push_back(extract(dir_ / "story.vqz", threads, [&](const Event& e) {
                return isLongProgress(e) && ++seen == stopAt ? int32_t(rcStop) : int32_t(rcContinue);
            }));
            const Run& run = runs.back();
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(std::count_if(run.events.begin(), run.events.end(), isLongProgress), ptrdiff_t(stopAt));
            for (const Event& e : run.events)
                EXPECT_FALSE(e.event == evExtractDone && e.name2.find("long.txt") != std::string::npos);
            EXPECT_EQ(run.files.count("story/long.txt"), 0u);
            EXPECT_TRUE(run.files.at("story/after.txt") == readFile(dir_ / "story/after.txt"));
            if (runs.size() > 1) {
                EXPECT_TRUE(run.files == runs[0].files);
                expectSameEvents(run.events, runs[0].events);
            }
        }
    }
}

TEST_F(ThreadedExtract, TestingGivesTheSameResultAndEvents) {
    for (const char* archive : {"good.vqz", "damaged.vqz"}) {
        SCOPED_TRACE(archive);
        std::vector<int32_t> results;
        std::vector<std::vector<Event>> events;
        for (const char* threads : {"1", "0"}) {
            setenv("NORVANE_THREADS", threads, 1);
            Recorder rec;
            results.push_back(VqzTestFiles((dir_ / archive).c_str(), Recorder::callback, 4));
            events.push_back(rec.events);
        }
        EXPECT_EQ(results[0], std::string(archive) == "good.vqz" ? 0 : 10);
        EXPECT_EQ(results[1], results[0]);
        expectSameEvents(events[1], events[0]);
        EXPECT_EQ(events[0].size(), entriesOf(readFile(dir_ / archive)).size());
    }
}

}  // namespace
