// Adding with files compressed ahead on worker threads (the default) against one file at a time
// (NORVANE_THREADS=1): the same archive byte for byte and the same events in the same order,
// also when an old archive is updated with mixed replace replies; a stop at any point leaves the
// old archive as it was.
#include "vqz_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace vqztest;

namespace {

class ThreadedAdd : public ::testing::Test {
protected:
    void SetUp() override {
        writeMixedTree(dir_ / "src");
    }
    void TearDown() override { unsetenv("NORVANE_THREADS"); }

    // Adds the items with the given thread setting; returns the result and records the events.
    int32_t add(const std::string& archive, const std::vector<std::string>& items, const char* threads,
                Recorder&) {
        setenv("NORVANE_THREADS", threads, 1);
        Names names(items);
        AddOptions o = addOptions(3, 2);
        return VqzAddFiles(archive.c_str(), names.get(), &o, Recorder::callback, 7);
    }

    TempDir dir_;
};

TEST_F(ThreadedAdd, SameArchiveAndEventsAsOneFileAtATime) {
    std::vector<Event> single, threaded;
    {
        Recorder rec;
        ASSERT_EQ(add(dir_ / "single.vqz", {dir_ / "src"}, "1", rec), 0);
        single = rec.events;
    }
    for (const char* threads : {"0", "2", "5"}) {
        SCOPED_TRACE(threads);
        const std::string archive = dir_ / (std::string("threads") + threads + ".vqz");
        Recorder rec;
        ASSERT_EQ(add(archive, {dir_ / "src"}, threads, rec), 0);
        EXPECT_TRUE(readFile(archive) == readFile(dir_ / "single.vqz"));
        expectSameEvents(rec.events, single);
    }
}

TEST_F(ThreadedAdd, UpdatingWithMixedRepliesMatchesOneFileAtATime) {
    {
        Recorder rec;
        ASSERT_EQ(add(dir_ / "base.vqz", {dir_ / "src"}, "1", rec), 0);
    }
    // Replace every other duplicate, keep the rest: kept items were compressed ahead in vain,
    // which must change nothing.
    std::vector<Bytes> results;
    std::vector<std::vector<Event>> events;
    for (const char* threads : {"1", "0"}) {
        const std::string archive = dir_ / (std::string("update") + threads + ".vqz");
        writeFile(archive, readFile(dir_ / "base.vqz"));
        Recorder rec;
        int queries = 0;
        rec.reply = [&](ProgressInfo&, const Event& e) {
            if (e.event != evReplaceQuery) return int32_t(rcContinue);
            return int32_t(queries++ % 2 ? rcYes : rcNo);
        };
        ASSERT_EQ(add(archive, {dir_ / "src", dir_ / "src/readme.txt"}, threads, rec), 0);
        EXPECT_GT(queries, 10);
        results.push_back(readFile(archive));
        events.push_back(rec.events);
    }
    EXPECT_TRUE(results[0] == results[1]);
    expectSameEvents(events[1], events[0]);
}

TEST_F(ThreadedAdd, AStopAnywhereLeavesTheOldArchiveAsItWas) {
    const std::string archive = dir_ / "old.vqz";
    writeFile(dir_ / "first.txt", textBytes(20000, 50));
    {
        Recorder rec;
        ASSERT_EQ(add(archive, {dir_ / "first.txt"}, "1", rec), 0);
    }
    const Bytes before = readFile(archive);
    size_t eventCount = 0;
    {
        Recorder counting;
        ASSERT_EQ(add(dir_ / "count.vqz", {dir_ / "src"}, "0", counting), 0);
        eventCount = counting.events.size();
    }
    std::mt19937 rng(20240);
    for (int round = 0; round < 8; ++round) {
        const size_t stopAt = 1 + rng() % (eventCount - 1);
        SCOPED_TRACE("stop at event " + std::to_string(stopAt));
        Recorder rec;
        size_t seen = 0;
        rec.reply = [&](ProgressInfo&, const Event&) { return int32_t(++seen >= stopAt ? rcStop : rcContinue); };
        EXPECT_EQ(add(archive, {dir_ / "src"}, "0", rec), -1);
        EXPECT_TRUE(readFile(archive) == before);
        for (const auto& e : fs::directory_iterator(dir_.path()))
            EXPECT_NE(e.path().filename().string().rfind("VQZ", 0), 0u) << e.path();
    }
}

}  // namespace
