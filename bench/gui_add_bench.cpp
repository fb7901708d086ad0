// Benchmark of adding from the window: a folder packed into a new Vqz archive at level 3 through
// the window's add run (worker thread, progress window, output window), with the longest time the
// window went without painting; then the same add into a copy of that archive, cancelled after a
// second, with the time from Cancel to the end of the run and whether the archive is unchanged.
// For comparison it first measures the idle window, and the window beside threads that only spin.
// Run by bench/gui_add_bench.sh next to norvane-cli; not a test.
#include "stall_meter.h"

#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/progress_window.h"
#include "flows/add_flow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    InitApplication(app);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: gui_add_bench FOLDER NEW.vqz\n");
        return 2;
    }
    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.resize(1000, 700);
    window.show();
    app.processEvents();

    AddJob job;
    job.archive = args[2];
    job.items = {args[1].endsWith(u'/') ? args[1] : args[1] + u'/'};
    job.settings = TAddFlow::DirectSettings();  // level 3, folders recursed, relative paths
    TAddFlow flow(window, window.AddState());

    // The same meter on an idle window for three seconds: what the machine's load alone costs.
    StallMeter stalls;
    stalls.start();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("idle window: longest time without painting %.0f ms\n", stalls.stop());

    // And with every core kept busy by plain spinning threads that share nothing with the window:
    // what the machine itself costs a sleeping thread when its cores are taken (on a virtual
    // machine the timer wake-ups can come late then, whoever keeps the cores busy).
    {
        std::atomic<bool> spin{true};
        std::vector<std::thread> spinners;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners.emplace_back([&spin] {
                while (spin.load(std::memory_order_relaxed)) {
                }
            });
        stalls.start();
        QEventLoop busy;
        QTimer::singleShot(10000, &busy, &QEventLoop::quit);
        busy.exec();
        spin = false;
        for (std::thread& t : spinners) t.join();
        std::printf("window beside %zu spinning threads, 10 s: longest time without painting %.0f ms (%.0f ms of it "
                    "ready to run but not given a core)\n",
                    spinners.size(), stalls.stop(), stalls.longestWaiting());
    }

    QElapsedTimer clock;
    stalls.start();
    clock.start();
    const auto result = flow.Run(job);
    const double addMs = Milliseconds(clock);
    const double stallMs = stalls.stop();
    std::printf("window add: %s in %.0f ms, longest time without painting %.0f ms (from %.0f ms; "
                "%.0f ms of it ready to run but not given a core)\n",
                result.ok() ? "ok" : result.message.c_str(), addMs, stallMs, stalls.longestAt(), stalls.longestWaiting());
    if (!result.ok()) return 1;

    // Cancel: the same folder once more into a copy of the archive, Cancel pressed after a second.
    const QString copy = args[2] + QStringLiteral(".cancel.vqz");
    QFile::remove(copy);
    QFile::copy(args[2], copy);
    const QByteArray before = FileHash(copy);
    job.archive = copy;
    QElapsedTimer sinceCancel;
    QTimer::singleShot(1000, &app, [&] {
        if (auto* progress = qobject_cast<norvane::TfrmProgress*>(QApplication::activeModalWidget())) {
            sinceCancel.start();
            progress->BitBtn1->click();
        }
    });
    const auto cancelled = flow.Run(job);
    const double cancelMs = sinceCancel.isValid() ? Milliseconds(sinceCancel) : -1;
    const bool unchanged = FileHash(copy) == before;
    std::printf("cancel: outcome %s, run ended %.0f ms after Cancel, archive %s\n",
                cancelled.outcome == norvane::session::Outcome::Cancelled ? "cancelled" : cancelled.message.c_str(),
                cancelMs, unchanged ? "unchanged" : "CHANGED");
    QFile::remove(copy);
    windows.main.reset();
    return unchanged ? 0 : 1;
}
