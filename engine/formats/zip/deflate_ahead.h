// Deflating the new files of a ZIP update ahead of the writer, on worker threads, with libdeflate
// (smaller output than zlib's best and faster). The writer takes the results in its own order
// and writes, encrypts and counts them as before; files it skips are dropped. Only files up to
// 16 MiB are deflated ahead (whole, in memory), a few at a time and at most 64 MiB of them;
// larger ones keep the writer's streaming path. Files are read with the common source reader;
// one that changed while read, or differs from the one the writer opens, is read again there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace norvane::engine::zip {

class DeflateAhead {
public:
    struct Job {
        std::string path;
        uint64_t size = 0;
    };
    struct Result {
        bool ready = false;  // false: the file was not deflated ahead (too large, unreadable)
        std::vector<uint8_t> deflated;
        uint32_t crc = 0;
        uint64_t size = 0;  // bytes read
        struct stat opened {};  // the file as it was while read (unchanged throughout)

        // True when status (of the file the writer opened) is the same file, size and time.
        bool sameFileAs(const struct stat& status) const;
    };

    // level: libdeflate's 1..12. threads 0: one per core.
    DeflateAhead(std::vector<Job> jobs, int level, unsigned threads = 0);
    ~DeflateAhead();
    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    static constexpr uint64_t kMaxFile = uint64_t(16) << 20;

    // The result of job `index` (later than any taken before), waiting for it when needed.
    Result take(size_t index);

private:
    struct Slot {
        bool started = false, done = false, dropped = false;
        Result result;
    };
    void work();
    bool mayStart(size_t index) const;
    Result deflateFile(const Job& job) const;

    std::vector<Job> jobs_;
    int level_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextToStart_ = 0;
    size_t consumed_ = 0;
    uint64_t bytesAhead_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace norvane::engine::zip
