// Worker threads, the bounded window ahead of the writer, and libdeflate on whole files.
#include "engine/formats/zip/deflate_ahead.h"

#include "common/crc.h"
#include "common/source_file.h"
#include "common/worker_priority.h"

#include <libdeflate.h>

#include <algorithm>

namespace norvane::engine::zip {
namespace {

constexpr size_t kItemsAhead = 6;
constexpr uint64_t kBytesAhead = uint64_t(64) << 20;
constexpr size_t kPiece = 256 * 1024;

// The whole file through the source reader; false when it cannot be read, is too large or changed.
bool readWhole(const std::string& path, std::vector<uint8_t>* data, struct stat* opened) {
    SourceFile file;
    if (file.open(path) != SourceStatus::Ok || file.size() > DeflateAhead::kMaxFile) return false;
    data->reserve(size_t(file.size()));
    const auto keep = [&](uint8_t* piece, size_t n) {
        data->insert(data->end(), piece, piece + n);
        return true;
    };
    if (file.readAll(kPiece, keep) != SourceStatus::Ok) return false;
    *opened = file.status();
    return true;
}

}  // namespace

DeflateAhead::DeflateAhead(std::vector<Job> jobs, int level, unsigned threads)
    : jobs_(std::move(jobs)), level_(level), slots_(jobs_.size()) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = unsigned(std::min<size_t>(threads, jobs_.size()));
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DeflateAhead::~DeflateAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool DeflateAhead::mayStart(size_t index) const {
    if (index >= jobs_.size()) return false;
    if (index == consumed_ || slots_[index].dropped || jobs_[index].size > kMaxFile) return true;
    return index < consumed_ + kItemsAhead && bytesAhead_ + jobs_[index].size <= kBytesAhead;
}

DeflateAhead::Result DeflateAhead::deflateFile(const Job& job) const {
    Result r;
    std::vector<uint8_t> data;
    if (job.size > kMaxFile || !readWhole(job.path, &data, &r.opened)) return r;
    struct Deleter {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    std::unique_ptr<libdeflate_compressor, Deleter> c(libdeflate_alloc_compressor(level_));
    if (!c) return r;
    r.deflated.resize(libdeflate_deflate_compress_bound(c.get(), data.size()));
    const size_t n = libdeflate_deflate_compress(c.get(), data.data(), data.size(), r.deflated.data(), r.deflated.size());
    if (n == 0) return r;
    r.deflated.resize(n);
    r.deflated.shrink_to_fit();
    Crc32 crc;
    crc.update(data.data(), data.size());
    r.crc = crc.value();
    r.size = data.size();
    r.ready = true;
    return r;
}

bool DeflateAhead::Result::sameFileAs(const struct stat& status) const {
    return status.st_dev == opened.st_dev && status.st_ino == opened.st_ino && status.st_size == opened.st_size &&
           status.st_mtim.tv_sec == opened.st_mtim.tv_sec && status.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
}

void DeflateAhead::work() {
    runBelowCaller();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || nextToStart_ >= jobs_.size() || mayStart(nextToStart_); });
        if (stopping_ || nextToStart_ >= jobs_.size()) return;
        const size_t index = nextToStart_++;
        Slot& slot = slots_[index];
        if (slot.dropped || jobs_[index].size > kMaxFile) {
            slot.done = true;
            changed_.notify_all();
            continue;
        }
        slot.started = true;
        bytesAhead_ += jobs_[index].size;
        lock.unlock();
        Result r = deflateFile(jobs_[index]);
        lock.lock();
        if (!slot.dropped) slot.result = std::move(r);
        slot.done = true;
        changed_.notify_all();
    }
}

DeflateAhead::Result DeflateAhead::take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (size_t i = consumed_; i < index && i < slots_.size(); ++i) {
        slots_[i].dropped = true;
        slots_[i].result = Result{};
        if (slots_[i].started) bytesAhead_ -= jobs_[i].size;
        slots_[i].started = false;
    }
    consumed_ = index;
    changed_.notify_all();
    if (index >= slots_.size()) return {};
    changed_.wait(lock, [&] { return slots_[index].done; });
    Result r = std::move(slots_[index].result);
    if (slots_[index].started) bytesAhead_ -= jobs_[index].size;
    slots_[index].started = false;
    consumed_ = index + 1;
    changed_.notify_all();
    return r;
}

}  // namespace norvane::engine::zip
