// See stop_check.h.
#include "codecs/support/stop_check.h"

#include "codecs/support/host_output.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace norvane::codec {

void StopCheck::stage(unsigned index, unsigned count) {
    stage_ = index;
    stages_ = std::max(count, 1u);
}

bool StopCheck::ask(uint64_t done, const uint8_t* data, size_t n) {
    clock_.heard();
    reported_ = std::max(reported_, done);
    if (!callHost(cb_, total_, done, data, n)) stopped_ = true;
    return !stopped_;
}

bool StopCheck::report(uint64_t done, const uint8_t* data, size_t n) {
    if (stopped_) return false;
    return ask(std::max(done, reported_), data, n);
}

bool StopCheck::poll(uint64_t done) {
    if (stopped_) return false;
    if (!clock_.due()) return true;
    // Where the work stands in the whole input; a poll never claims the last byte, which only
    // the end of the work reports.
    const uint64_t span = total_ / stages_;
    const uint64_t at = std::min(uint64_t(stage_) * span + std::min(done, total_) / stages_, total_ ? total_ - 1 : 0);
    uint64_t step = (reported_ / kReportStep + 1) * kReportStep;
    if (step > at) return ask(reported_, nullptr, 0);
    for (; step <= at; step += kReportStep)
        if (!ask(step, nullptr, 0)) return false;
    return true;
}

bool StopCheck::deliver(const std::vector<uint8_t>& coded) {
    if (stopped_) return false;
    size_t sent = 0;
    for (uint64_t done = std::min((reported_ / kReportStep + 1) * kReportStep, total_);;
         done = std::min(done + kReportStep, total_)) {
        const bool last = done == total_;
        const size_t end = last ? coded.size() : size_t(coded.size() * done / total_);
        const bool go = ask(done, coded.data() + sent, end - sent);
        sent = end;
        if (last) return true;  // the work is complete: the reply changes nothing
        if (!go) return false;
    }
}

bool runAside(const std::function<bool()>& keepGoing, AsideWork work) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        std::atomic<bool> giveUp{false};
        std::function<void(const std::atomic<bool>&)> work;
    };
    auto shared = std::make_shared<Shared>();
    shared->work = std::move(work);
    if (!keepGoing()) return false;
    try {
        std::thread([shared] {
            try {
                shared->work(shared->giveUp);
            } catch (...) {
                // The caller learns of a failure through the result the work leaves behind.
            }
            shared->work = nullptr;  // what it owns goes now, not with the last reference
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->finished = true;
            shared->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        shared->work(shared->giveUp);  // no thread to be had: the work runs here, unpolled
        return true;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->ended.wait_for(lock, kPollInterval, [&] { return shared->finished; })) {
        lock.unlock();
        const bool go = keepGoing();
        lock.lock();
        if (!go) {
            shared->giveUp = true;
            return false;
        }
    }
    return true;
}

}  // namespace norvane::codec
