// Decoding the entries of an extraction ahead of the one being written, on worker threads. The
// caller's thread still takes the entries one by one in the archive's order, writes every file and
// raises every event: a decode ahead keeps the codec's chunks, which are written and reported when
// the entry's turn comes (decode_entry.h), as they come when a worker is still at it, so files and
// events are those of a decode in turn and a stop reaches the worker's codec at its next chunk.
// Memory stays bounded: the entries held ahead come to a bounded number of decoded bytes, a large
// entry is never decoded ahead but streamed in its turn, and an entry no worker has
// started yet when its turn comes is decoded by the caller's thread.
#pragma once

#include "vqzlib/archive_walk.h"
#include "vqzlib/decode_entry.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace norvane::vqz {

class DecodeAhead {
public:
    // entries: the file entries in the order the writer will reach them (it may pass some over);
    // they and archiveFd stay valid while this lives. threads 0: one per core.
    DecodeAhead(int archiveFd, std::vector<const WalkEntry*> entries, std::string workFolder, unsigned threads = 0);
    // Stops the workers (a running codec gets 0 at its next chunk) and waits for them.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Writes entries[index] from its decode ahead into targetFd as decodeEntry would, chunk by
    // chunk as the worker hands them over, and gives the outcome (index later than any taken
    // before; the ones passed over are dropped). Nothing: the entry is to be decoded in turn.
    std::optional<DecodeOutcome> take(size_t index, int targetFd, const ExtractProgress* progress);

private:
    struct Slot;
    class SlotChunks;
    void work();
    bool mayStart(size_t index) const;
    void release(size_t index);

    int archiveFd_;
    std::vector<const WalkEntry*> entries_;
    std::string workFolder_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextToStart_ = 0;
    size_t consumed_ = 0;  // entries before this one are taken or dropped
    int64_t bytesAhead_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace norvane::vqz
