// Worker threads, the window of entries decoded ahead, and the hand-over of their decodes.
#include "vqzlib/decode_ahead.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace norvane::vqz {
namespace {

constexpr size_t kEntriesAhead = 8;
constexpr int64_t kBytesAhead = int64_t(64) << 20;
constexpr int64_t kLargestAhead = int64_t(8) << 20;  // larger entries are streamed in their turn

}  // namespace

struct DecodeAhead::Slot {
    std::atomic<bool> stop{false};
    std::unique_ptr<DecodedAhead> result;
    int64_t bytes = 0;      // what its decode holds at most
    bool eligible = false;  // decoded ahead at all
    bool started = false;
    bool done = false;
    bool dropped = false;   // passed over by the writer
    bool claimed = false;   // its turn came before a worker started it
    bool counted = false;   // its bytes are in bytesAhead_
};

DecodeAhead::DecodeAhead(int archiveFd, std::vector<const WalkEntry*> entries, std::string workFolder,
                         unsigned threads)
    : archiveFd_(archiveFd), entries_(std::move(entries)), workFolder_(std::move(workFolder)) {
    for (const WalkEntry* e : entries_) {
        auto slot = std::make_unique<Slot>();
        slot->bytes = e->file.originalSize;
        slot->eligible = e->file.level > 0 && e->file.packedSize > 0 && slot->bytes <= kLargestAhead;
        slots_.push_back(std::move(slot));
    }
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<size_t>(threads, entries_.size()));
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const auto& slot : slots_) slot->stop = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool DecodeAhead::mayStart(size_t index) const {
    if (index >= entries_.size()) return false;
    const Slot& slot = *slots_[index];
    if (index <= consumed_ || !slot.eligible || slot.dropped || slot.claimed) return true;
    return index < consumed_ + kEntriesAhead && bytesAhead_ + slot.bytes <= kBytesAhead;
}

void DecodeAhead::release(size_t index) {
    Slot& slot = *slots_[index];
    slot.result.reset();
    if (slot.counted) bytesAhead_ -= slot.bytes;
    slot.counted = false;
}

void DecodeAhead::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || nextToStart_ >= entries_.size() || mayStart(nextToStart_); });
        if (stopping_ || nextToStart_ >= entries_.size()) return;
        const size_t index = nextToStart_++;
        Slot& slot = *slots_[index];
        if (index < consumed_ || !slot.eligible || slot.dropped || slot.claimed) continue;
        slot.started = true;
        slot.counted = true;
        bytesAhead_ += slot.bytes;
        lock.unlock();
        std::unique_ptr<DecodedAhead> decoded;
        try {
            decoded = decodeIntoMemory(archiveFd_, *entries_[index], workFolder_, slot.stop);
        } catch (const std::exception&) {
            decoded.reset();  // out of memory: the entry is decoded in its turn instead
        }
        lock.lock();
        slot.done = true;
        slot.result = std::move(decoded);
        if (slot.dropped) release(index);
        changed_.notify_all();
    }
}

std::unique_ptr<DecodedAhead> DecodeAhead::take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= entries_.size() || index < consumed_) return nullptr;  // not one still to come
    // Entries the writer passed over will not be asked for: stop them and drop what they hold.
    for (size_t i = consumed_; i < index; ++i) {
        Slot& skipped = *slots_[i];
        skipped.dropped = true;
        skipped.stop = true;
        if (!skipped.started || skipped.done) release(i);
    }
    consumed_ = index;
    Slot& slot = *slots_[index];
    std::unique_ptr<DecodedAhead> decoded;
    if (!slot.started) {
        slot.claimed = true;  // the caller's thread decodes it now rather than wait for a worker
    } else {
        changed_.wait(lock, [&] { return slot.done; });
        decoded = std::move(slot.result);
        release(index);
    }
    consumed_ = index + 1;
    changed_.notify_all();
    return decoded;
}

}  // namespace norvane::vqz
