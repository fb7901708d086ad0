// Worker threads, the bounded window ahead of the writer, and libdeflate on whole files.
#include "engine/formats/zip/deflate_ahead.h"

#include "common/crc.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::engine::zip {
namespace {

constexpr size_t kItemsAhead = 6;
constexpr uint64_t kBytesAhead = uint64_t(64) << 20;

bool readWhole(const std::string& path, std::vector<uint8_t>* data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= DeflateAhead::kMaxFile;
    if (ok) {
        data->resize(size_t(st.st_size));
        size_t got = 0;
        while (got < data->size()) {
            const ssize_t n = ::read(fd, data->data() + got, data->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        // A file that grew or shrank meanwhile is left to the writer's own reading.
        char extra;
        ok = got == data->size() && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return ok;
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
    if (job.size > kMaxFile || !readWhole(job.path, &data)) return r;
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

void DeflateAhead::work() {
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
