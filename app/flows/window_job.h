// Runs one session job (add, extract, test, delete, ...) on a worker thread while the window
// thread stays free: it repaints, runs the progress window's Cancel, and asks every question the
// job raises. The job's observer calls are handed to `windowSide` on the window thread: progress
// and the current item as their latest state a few times a second, item results in order, and
// questions at once (the worker waits for the answer). Cancel sets interrupted(), which the
// session polls between steps. While the job runs the progress window is application-modal, so
// no command of the main window can start a second operation or close the archive under it.
// A job with events of its own beside the observer (a converter's phases) posts them through
// `Post`; they reach the window thread in order with the job's results.
#pragma once

#include "session/archive_session.h"

#include <functional>

class QWidget;

namespace norvane {
class TfrmProgress;
}

namespace WindowJob {

// Runs fn on the window thread, after every result the job reported before posting it.
using Post = std::function<void(std::function<void()>)>;

// Runs job(observer) on a worker thread and returns its result when it has ended. `progress` is
// shown (application-modal) while the job runs and hidden afterwards; its Cancel interrupts the
// job. Every call that reaches windowSide is made on the calling (window) thread.
norvane::session::Result Run(norvane::TfrmProgress& progress, norvane::session::SessionObserver& windowSide,
                             const std::function<norvane::session::Result(norvane::session::SessionObserver&)>& job);

// The same for a job that also posts calls of its own to the window thread.
norvane::session::Result Run(
    norvane::TfrmProgress& progress, norvane::session::SessionObserver& windowSide,
    const std::function<norvane::session::Result(norvane::session::SessionObserver&, const Post&)>& job);

}  // namespace WindowJob
