// The worker thread and the observer that carries a job's calls over to the window thread.
#include "flows/tool_job.h"

#include "dialogs/progress_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <thread>

namespace ToolJob {

using namespace norvane::session;

// On the window thread fn runs at once. A blocking queued call to the calling thread itself would
// deadlock, so `wait` is ignored there.
void OnWindowThread(const std::function<void()>& fn, bool wait) {
    QObject* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // Posted to the application object, which lives on the window thread; queued calls from one
    // thread run there in the order they were posted.
    QMetaObject::invokeMethod(app, fn, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

namespace {

// The worker-side observer: every call is forwarded to `to_` through OnWindowThread.
class Relay : public SessionObserver {
public:
    Relay(SessionObserver& to, const std::atomic<bool>& stop) : to_(to), stop_(stop) {}

    void itemStarted(Step step, const std::string& name) override {
        // Arguments are copied into the lambda because the call runs later, after the worker's own
        // strings may be gone.
        OnWindowThread([this, step, name] { to_.itemStarted(step, name); });
    }
    void itemDone(Step step, const std::string& name, int64_t size, int64_t packed) override {
        OnWindowThread([this, step, name, size, packed] { to_.itemDone(step, name, size, packed); });
    }
    void itemFailed(Step step, const std::string& name, const std::string& reason) override {
        OnWindowThread([this, step, name, reason] { to_.itemFailed(step, name, reason); });
    }
    void progress(int item, int overall) override {
        // Only the latest state matters; a flood of percentages must not fill the queue.
        if (overall == lastOverall_ && item == lastItem_) return;
        // The last pair sent is remembered, so a repeat of the same pair posts nothing.
        lastOverall_ = overall;
        lastItem_ = item;
        OnWindowThread([this, item, overall] { to_.progress(item, overall); });
    }
    void tested(const std::string& name, bool ok) override {
        OnWindowThread([this, name, ok] { to_.tested(name, ok); });
    }
    ConflictAnswer askConflict(const Conflict& conflict) override {
        ConflictAnswer answer;
        // The answer is captured by reference; that reference stays valid because the worker
        // blocks until the window has answered.
        OnWindowThread([&] { answer = to_.askConflict(conflict); }, true);
        return answer;
    }
    bool askPassword(const std::string& entry, std::string& password) override {
        bool yes = false;
        // A password the window side fills in comes back to the job through the same reference.
        OnWindowThread([&] { yes = to_.askPassword(entry, password); }, true);
        return yes;
    }
    bool askNextVolume(std::string& volume, bool exists) override {
        bool yes = false;
        OnWindowThread([&] { yes = to_.askNextVolume(volume, exists); }, true);
        return yes;
    }
    bool askWriteReadOnly(const std::string& archive) override {
        bool yes = false;
        OnWindowThread([&] { yes = to_.askWriteReadOnly(archive); }, true);
        return yes;
    }
    bool askDisk(DiskRequest request, const std::string& volume) override {
        bool yes = false;
        OnWindowThread([&] { yes = to_.askDisk(request, volume); }, true);
        return yes;
    }
    // Polled on the worker and set by Cancel on the window thread, hence atomic.
    bool interrupted() const override { return stop_.load(); }

private:
    SessionObserver& to_;
    const std::atomic<bool>& stop_;
    // Both start at -2, so the first report, even one with -1 in it, is forwarded.
    int lastOverall_ = -2, lastItem_ = -2;
};

}  // namespace

Result Run(norvane::TfrmProgress& progress, SessionObserver& windowSide,
           const std::function<Result(SessionObserver&)>& job) {
    std::atomic<bool> stop{false};
    Relay relay(windowSide, stop);
    // This stays the result only if the job's own return value never replaces it.
    Result result{Outcome::Failed, "the job did not end"};
    QEventLoop loop;
    // The earlier Cancel handler is kept and put back before returning, so it is active again
    // after this job.
    auto previousCancel = progress.OnCancel;
    progress.OnCancel = [&stop] { stop = true; };
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    // The worker captures `result`, `relay` and `loop` by reference; all of them outlive it
    // because the join comes before Run returns.
    std::thread worker([&] {
        result = job(relay);
        // Queued behind every call the job made, so the window has seen them all when Run returns.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // The event loop runs the queued observer calls, the blocking questions and Cancel until the
    // worker's quit arrives.
    loop.exec();
    // By now the worker has posted quit as its last step, so the join waits at most for the thread
    // to wind down.
    worker.join();
    progress.hide();
    progress.OnCancel = previousCancel;
    return result;
}

}  // namespace ToolJob
