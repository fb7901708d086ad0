// Compressing the files of an add ahead of the writer, on worker threads. The writer still takes
// the items one by one in the archive's order and raises every event on its own thread: the
// chunk callbacks a worker's codecs make are kept per item and raised as evProgress when the
// writer reaches that item (as they come, while it waits), with the values the single-threaded
// order gives, since the counters they use are the writer's. A reply of 0 stops the workers and
// ends the item as a stop, as it would end the codec. Memory stays bounded: the items compressed
// ahead of the one being written come to a bounded number of bytes, and large items keep their
// output in a temporary file as they always do.
#pragma once

#include "vqzlib/compress_item.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvane::vqz {

class CompressAhead {
public:
    struct Job {
        std::string path;
        int64_t size = 0;
    };

    // jobs in the order the writer will ask for them (it may skip some); threads 0: one per core.
    CompressAhead(std::vector<Job> jobs, uint8_t level, int32_t imageMode, unsigned threads = 0);
    ~CompressAhead();
    CompressAhead(const CompressAhead&) = delete;
    CompressAhead& operator=(const CompressAhead&) = delete;

    struct Taken {
        CompressedSource compressed;  // as compressSource gives it
        bool stopped = false;         // a progress reply was 0
    };

    // The result of job `index` (later than any taken before; skipped jobs are dropped). While
    // it is not ready its chunk callbacks are raised through raiseChunkProgress as they come, with
    // the total corrected by the size the file had when the worker opened it (as the writer
    // corrects its own). scannedSize: the size the total counted for it.
    Taken take(size_t index, const AddProgress& progress, int64_t scannedSize);

private:
    struct Slot;
    void work();
    bool mayStart(size_t index) const;

    std::vector<Job> jobs_;
    uint8_t level_;
    int32_t imageMode_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextToStart_ = 0;
    size_t consumed_ = 0;  // jobs before this one are taken or dropped
    int64_t bytesAhead_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace norvane::vqz
