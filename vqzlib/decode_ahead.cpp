// Worker threads, the window of entries decoded ahead, and the hand-over of their decodes.
#include "vqzlib/decode_ahead.h"

#include "common/worker_priority.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace norvane::vqz {
namespace {

// As on the add side (compress_ahead.cpp): bytes bound the memory, and many small entries may
// be decoded while one large entry holds up the writer.
constexpr size_t kEntriesAhead = 256;
constexpr int64_t kBytesAhead = int64_t(64) << 20;
constexpr int64_t kLargestAhead = int64_t(8) << 20;  // larger entries are streamed in their turn

}  // namespace

struct DecodeAhead::Slot {
    std::atomic<bool> stop{false};
    std::unique_ptr<DecodedAhead> decoded;  // made when a worker starts it, which writes it until done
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
    slot.decoded.reset();
    if (slot.counted) bytesAhead_ -= slot.bytes;
    slot.counted = false;
}

void DecodeAhead::work() {
    runBelowCaller();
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
        slot.decoded = std::make_unique<DecodedAhead>();
        DecodedAhead& decoded = *slot.decoded;
        lock.unlock();
        bool failed = false;
        try {
            decodeIntoMemory(archiveFd_, *entries_[index], workFolder_, decoded, {mutex_, changed_, slot.stop});
        } catch (const std::exception&) {
            failed = true;  // out of memory: before its first chunk the entry is decoded in its turn instead
        }
        lock.lock();
        if (failed) decoded.incomplete = true;
        slot.done = true;
        if (slot.dropped) release(index);
        changed_.notify_all();
    }
}

// Hands a slot's chunks to the writer as its worker records them.
class DecodeAhead::SlotChunks final : public DecodedChunks {
public:
    SlotChunks(DecodeAhead& owner, Slot& slot) : owner_(owner), slot_(slot) {}

    std::optional<Piece> next() override {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        const DecodedAhead& decoded = *slot_.decoded;
        owner_.changed_.wait(lock, [&] { return slot_.done || given_ < decoded.chunks.size(); });
        if (given_ == decoded.chunks.size()) return std::nullopt;
        const DecodedAhead::Chunk chunk = decoded.chunks[given_++];
        // bytes was reserved to the entry's size before the first chunk, so its data stays put
        // while the worker appends; this chunk's bytes were in place before it was recorded.
        const Piece piece{decoded.bytes.data() + start_, chunk.end - start_, chunk};
        start_ = chunk.end;
        return piece;
    }

    void stop() override { slot_.stop = true; }

    // Called once next() gave nothing: the worker is done with it.
    const DecodedAhead& ended() override { return *slot_.decoded; }

private:
    DecodeAhead& owner_;
    Slot& slot_;
    size_t given_ = 0;
    size_t start_ = 0;
};

std::optional<DecodeOutcome> DecodeAhead::take(size_t index, int targetFd, const ExtractProgress* progress) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= entries_.size() || index < consumed_) return std::nullopt;  // not one still to come
    // Entries the writer passed over will not be asked for: stop them and drop what they hold.
    for (size_t i = consumed_; i < index; ++i) {
        Slot& skipped = *slots_[i];
        skipped.dropped = true;
        skipped.stop = true;
        if (!skipped.started || skipped.done) release(i);
    }
    consumed_ = index;
    Slot& slot = *slots_[index];
    std::optional<DecodeOutcome> outcome;
    if (!slot.started) {
        slot.claimed = true;  // the caller's thread decodes it now rather than wait for a worker
    } else {
        changed_.wait(lock, [&] { return slot.done || !slot.decoded->chunks.empty(); });
        const bool brokeOffEarly = slot.done && slot.decoded->incomplete && slot.decoded->chunks.empty();
        if (!brokeOffEarly) {  // (otherwise nothing was written yet: the caller's thread decodes it)
            lock.unlock();
            SlotChunks chunks(*this, slot);
            outcome = writeDecoded(chunks, *entries_[index], targetFd, progress);
            lock.lock();
        }
        if (slot.done) {
            release(index);
        } else {  // the writer stopped it: its worker lets go of it when the codec has stopped
            slot.dropped = true;
            slot.stop = true;
        }
    }
    consumed_ = index + 1;
    changed_.notify_all();
    return outcome;
}

}  // namespace norvane::vqz
