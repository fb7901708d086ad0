// The worker side forwards to the window side through a small mailbox: the latest status (item
// started or archive stage), the latest progress, a queue of results and posted calls, and
// blocking calls for the questions. The window thread empties the mailbox every 40 ms and once
// more at the end.
#include "flows/window_job.h"

#include "common/freed_memory.h"
#include "dialogs/progress_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace {

namespace session = norvane::session;

// 40 ms means about 25 drains a second, however often the job reports.
constexpr int kDrainIntervalMs = 40;

// Each payload copies the worker's data, so it outlives the observer call that produced it.
struct Started {
    session::Step step;
    std::string name;
};
struct Done {
    session::Step step;
    std::string name;
    int64_t size, packed;
};
struct Failed {
    session::Step step;
    std::string name, reason;
};
struct Tested {
    std::string name;
    bool ok;
};
struct HeadersDamaged {
    bool local, central, ending;
};
// A function handed in through Post, delivered in order with the item results.
struct Call {
    std::function<void()> fn;
};
using Status = std::variant<Started, session::ArchiveStage>;
using Outcome = std::variant<Done, Failed, Tested, HeadersDamaged, Call>;

// Shared by the worker and the window thread under one mutex. Status and progress are single slots
// that are overwritten, while results and posted calls queue in order.
class Mailbox {
public:
    // Only the latest status survives: three itemStarted calls between two drains show just the
    // third.
    void status(Status s) {
        std::lock_guard lock(mutex_);
        status_ = std::move(s);
    }
    // Progress is overwritten the same way, so a flood of percentages costs one call per drain.
    void progress(int item, int overall) {
        std::lock_guard lock(mutex_);
        progress_ = {item, overall};
    }
    void outcome(Outcome o) {
        std::lock_guard lock(mutex_);
        // A status noted before a result belongs before it.
        if (status_) pending_.emplace_back(std::move(*status_)), status_.reset();
        // Example: Started A, Done A, Started B gives the queue [Started A, Done A] with Started B
        // left in the slot.
        pending_.emplace_back(std::move(o));
    }

    // Window thread: hands everything noted so far to the window side, in order.
    void drain(session::SessionObserver& to) {
        // Everything is swapped out under the lock, and the window side is called outside it, so
        // the worker is never held up while windows update.
        std::deque<std::variant<Status, Outcome>> pending;
        std::optional<Status> status;
        std::optional<std::pair<int, int>> progress;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
            status.swap(status_);
            progress.swap(progress_);
        }
        // The queued items go first, then the latest status, then progress last, so the bar and
        // label end at the newest state.
        for (auto& p : pending) deliver(to, p);
        if (status) deliver(to, *status);
        if (progress) to.progress(progress->first, progress->second);
    }

private:
    static void deliver(session::SessionObserver& to, const Status& s) {
        if (const auto* started = std::get_if<Started>(&s))
            to.itemStarted(started->step, started->name);
        else
            to.archiveStage(std::get<session::ArchiveStage>(s));
    }
    // Exactly one alternative matches; HeadersDamaged is the one left when none of the others
    // does.
    static void deliver(session::SessionObserver& to, const Outcome& o) {
        if (const auto* d = std::get_if<Done>(&o))
            to.itemDone(d->step, d->name, d->size, d->packed);
        else if (const auto* f = std::get_if<Failed>(&o))
            to.itemFailed(f->step, f->name, f->reason);
        else if (const auto* t = std::get_if<Tested>(&o))
            to.tested(t->name, t->ok);
        else if (const auto* c = std::get_if<Call>(&o))
            c->fn();
        else {
            const auto& h = std::get<HeadersDamaged>(o);
            to.headersDamaged(h.local, h.central, h.ending);
        }
    }
    // The queue holds both kinds, so this dispatches to one of the two overloads above.
    static void deliver(session::SessionObserver& to, const std::variant<Status, Outcome>& v) {
        if (const auto* s = std::get_if<Status>(&v))
            deliver(to, *s);
        else
            deliver(to, std::get<Outcome>(v));
    }

    std::mutex mutex_;
    std::deque<std::variant<Status, Outcome>> pending_;
    std::optional<Status> status_;
    std::optional<std::pair<int, int>> progress_;
};

// The observer the session sees on the worker thread.
class WorkerSide final : public session::SessionObserver {
public:
    // `windowThreadObject` is created on the window thread, so blocking calls invoked on it run
    // there.
    WorkerSide(session::SessionObserver& window, QObject* windowThreadObject, std::atomic<bool>& cancel)
        : window_(window), context_(windowThreadObject), cancel_(cancel) {}

    Mailbox mailbox;

    // Status, progress and results only fill the mailbox; the worker never waits for them.
    void itemStarted(session::Step step, const std::string& name) override { mailbox.status(Started{step, name}); }
    void archiveStage(session::ArchiveStage stage) override { mailbox.status(stage); }
    void progress(int item, int overall) override { mailbox.progress(item, overall); }
    void itemDone(session::Step step, const std::string& name, int64_t size, int64_t packed) override {
        mailbox.outcome(Done{step, name, size, packed});
    }
    void itemFailed(session::Step step, const std::string& name, const std::string& reason) override {
        mailbox.outcome(Failed{step, name, reason});
    }
    void tested(const std::string& name, bool ok) override { mailbox.outcome(Tested{name, ok}); }
    void headersDamaged(bool local, bool central, bool ending) override {
        mailbox.outcome(HeadersDamaged{local, central, ending});
    }

    session::ConflictAnswer askConflict(const session::Conflict& c) override {
        return ask([&] { return window_.askConflict(c); });
    }
    session::ConflictAnswer askDuplicate(const std::string& name) override {
        return ask([&] { return window_.askDuplicate(name); });
    }
    bool askPassword(const std::string& entry, std::string& password) override {
        return ask([&] { return window_.askPassword(entry, password); });
    }
    bool askNextVolume(std::string& volume, bool exists) override {
        return ask([&] { return window_.askNextVolume(volume, exists); });
    }
    bool askWriteReadOnly(const std::string& archive) override {
        return ask([&] { return window_.askWriteReadOnly(archive); });
    }
    bool askDisk(session::DiskRequest request, const std::string& volume) override {
        return ask([&] { return window_.askDisk(request, volume); });
    }
    // Either this job's Cancel or the window side's own interruption stops the job.
    bool interrupted() const override { return cancel_.load() || window_.interrupted(); }

private:
    // A question is asked on the window thread after everything noted before it has been shown;
    // the worker waits for the answer.
    template <typename F>
    auto ask(F question) -> decltype(question()) {
        // The answer is value-initialised; the lambda captures it and the question's arguments by
        // reference, which holds because the worker blocks until the call has run.
        decltype(question()) answer{};
        QMetaObject::invokeMethod(
            context_,
            [&] {
                // Draining first shows everything reported before the question, such as the item
                // whose conflict is asked.
                mailbox.drain(window_);
                answer = question();
            },
            Qt::BlockingQueuedConnection);
        return answer;
    }

    session::SessionObserver& window_;
    QObject* context_;
    std::atomic<bool>& cancel_;
};

}  // namespace

namespace WindowJob {

session::Result Run(norvane::TfrmProgress& progress, session::SessionObserver& windowSide,
                    const std::function<session::Result(session::SessionObserver&)>& job) {
    // Wraps the plain job in the Post form and ignores the Post.
    return Run(progress, windowSide, [&](session::SessionObserver& o, const Post&) { return job(o); });
}

session::Result Run(norvane::TfrmProgress& progress, session::SessionObserver& windowSide,
                    const std::function<session::Result(session::SessionObserver&, const Post&)>& job) {
    std::atomic<bool> cancel{false};
    // Lives on the calling thread's stack, so it belongs to the window thread and receives the
    // blocking questions.
    QObject windowThreadObject;
    WorkerSide worker(windowSide, &windowThreadObject, cancel);
    // Posted calls enter the results queue, so they keep their order with the results and with any
    // status noted before them.
    const Post post = [&worker](std::function<void()> fn) { worker.mailbox.outcome(Call{std::move(fn)}); };

    const auto previousCancel = progress.OnCancel;
    // Cancel only sets the flag; the job stops when the session next polls interrupted().
    progress.OnCancel = [&cancel] { cancel = true; };
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();

    session::Result result;
    QEventLoop loop;
    // The thread writes `result` by reference; it is read only after wait() below.
    QThread* thread = QThread::create([&] { result = job(worker, post); });
    // `finished` is emitted from the worker thread, so the quit is queued to the window thread's
    // loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer drain;
    drain.setInterval(kDrainIntervalMs);
    // The loop is the timer slot's context, so drains run on the window thread while the loop
    // runs.
    QObject::connect(&drain, &QTimer::timeout, &loop, [&] { worker.mailbox.drain(windowSide); });
    drain.start();
    thread->start();
    // A job that has already ended does not enter the loop.
    if (!thread->isFinished()) loop.exec();
    // Waiting ensures the thread has fully ended before it is deleted.
    thread->wait();
    delete thread;
    drain.stop();
    // After the timer stops, one last drain hands over what the final interval missed, so
    // windowSide has seen every call before Run returns.
    worker.mailbox.drain(windowSide);
    norvane::returnFreedMemory();  // what the job's codecs kept for the next file

    // Cancel handler, visibility and modality are all put back as they were before the job.
    progress.OnCancel = previousCancel;
    progress.hide();
    progress.setWindowModality(Qt::NonModal);
    return result;
}

}  // namespace WindowJob
