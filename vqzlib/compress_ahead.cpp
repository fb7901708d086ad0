// Worker threads, the window of items compressed ahead, and the hand-over of their events.
#include "vqzlib/compress_ahead.h"

#include "common/worker_priority.h"
#include "vqzlib/operation.h"

#include <algorithm>

namespace norvane::vqz {
namespace {

// Memory is bounded by the bytes ahead; the count only keeps the bookkeeping small. It must be
// large: while one worker codes a large file that the writer waits for, the others go on through
// the small files behind it, and with a few items ahead they soon stood idle.
constexpr size_t kItemsAhead = 256;
constexpr int64_t kBytesAhead = int64_t(64) << 20;

}  // namespace

struct CompressAhead::Slot : ChunkRecorder {
    explicit Slot(CompressAhead& owner) : owner(owner) {}

    int32_t record(const ChunkEvent& event) override {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        if (owner.stopping_ || dropped) return 0;
        events.push_back(event);
        owner.changed_.notify_all();
        return 1;
    }

    void opened(int64_t size) override {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        openedSize = size;
    }

    CompressAhead& owner;
    std::vector<ChunkEvent> events;
    CompressedSource result;
    int64_t openedSize = -1;
    bool started = false;
    bool done = false;
    bool dropped = false;
};

CompressAhead::CompressAhead(std::vector<Job> jobs, uint8_t level, int32_t imageMode, unsigned threads)
    : jobs_(std::move(jobs)), level_(level), imageMode_(imageMode) {
    for (size_t i = 0; i < jobs_.size(); ++i) slots_.push_back(std::make_unique<Slot>(*this));
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<size_t>(threads, jobs_.size()));
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

CompressAhead::~CompressAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool CompressAhead::mayStart(size_t index) const {
    if (index >= jobs_.size()) return false;
    if (index == consumed_ || slots_[index]->dropped) return true;  // the item the writer needs next always may
    return index < consumed_ + kItemsAhead && bytesAhead_ + jobs_[index].size <= kBytesAhead;
}

void CompressAhead::work() {
    runBelowCaller();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || mayStart(nextToStart_) || nextToStart_ >= jobs_.size(); });
        if (stopping_ || nextToStart_ >= jobs_.size()) return;
        const size_t index = nextToStart_++;
        Slot& slot = *slots_[index];
        if (slot.dropped) continue;
        slot.started = true;
        bytesAhead_ += jobs_[index].size;
        lock.unlock();
        const AddProgress unused;
        CompressedSource compressed = compressSource(jobs_[index].path, level_, imageMode_, unused, &slot);
        lock.lock();
        slot.result = std::move(compressed);
        slot.done = true;
        changed_.notify_all();
    }
}

CompressAhead::Taken CompressAhead::take(size_t index, const AddProgress& progress, int64_t scannedSize) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Jobs the writer passed over will not be asked for: drop them and what they hold.
    for (size_t i = consumed_; i < index && i < jobs_.size(); ++i) {
        Slot& skipped = *slots_[i];
        skipped.dropped = true;
        skipped.result = CompressedSource{};
        if (skipped.started) bytesAhead_ -= jobs_[i].size;
    }
    consumed_ = index;
    changed_.notify_all();

    Slot& slot = *slots_[index];
    Taken taken;
    size_t raised = 0;
    for (;;) {
        while (raised < slot.events.size()) {
            const ChunkEvent event = slot.events[raised++];
            AddProgress counted = progress;
            counted.totalBytes += slot.openedSize - scannedSize;
            lock.unlock();
            const int32_t reply = raiseChunkProgress(event, counted);
            lock.lock();
            if (reply == 0) {
                stopping_ = true;  // every worker's codec gets 0 at its next callback
                changed_.notify_all();
                taken.stopped = true;
                return taken;
            }
        }
        if (slot.done) break;
        changed_.wait(lock, [&] { return slot.done || raised < slot.events.size(); });
    }
    taken.compressed = std::move(slot.result);
    if (slot.started) bytesAhead_ -= jobs_[index].size;
    slot.events.clear();
    slot.events.shrink_to_fit();
    consumed_ = index + 1;
    changed_.notify_all();
    return taken;
}

}  // namespace norvane::vqz
