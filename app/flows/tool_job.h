// Runs one of the Tools jobs (conversion, ZIP repair, encoding) on a worker thread while the
// window thread stays free to repaint, run the progress window's Cancel and ask the job's
// questions. Every observer call of the job reaches `windowSide` on the window thread, in order;
// a question waits on the worker until the window has answered it. Cancel sets interrupted().
#pragma once

#include "session/archive_session.h"

#include <functional>

namespace norvane {
class TfrmProgress;
}

namespace ToolJob {

// Runs job(observer) on a worker thread, shows `progress` application-modal meanwhile (its
// Cancel interrupts the job) and returns the job's result once it has ended.
norvane::session::Result Run(norvane::TfrmProgress& progress, norvane::session::SessionObserver& windowSide,
                             const std::function<norvane::session::Result(norvane::session::SessionObserver&)>& job);

// Hands fn to the window thread: queued after every observer call made before it; with `wait`
// the worker waits until it has run. For a job's own listeners beside the observer.
void OnWindowThread(const std::function<void()>& fn, bool wait = false);

}  // namespace ToolJob
