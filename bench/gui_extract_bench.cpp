// Benchmark of extracting from the window: every entry of an archive extracted through the
// window's extract run (worker thread, progress window, output window), with the longest time the
// window went without painting; then the same extraction into a second folder, cancelled after a
// second, with the time from Cancel to the end of the run and a check of what it left: every file
// there must be whole (the same bytes as the first extraction wrote). Run by
// bench/gui_extract_bench.sh next to norvane-cli; not a test.
#include "stall_meter.h"

#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "flows/extract_flow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// What a cancelled extraction left in `folder`, judged against the whole extraction in `whole`.
struct Leftovers {
    int files = 0;     // files written
    int partial = 0;   // files whose bytes differ from the whole extraction's (half-written)
    int strangers = 0; // files the whole extraction does not have (temporary names)
};

Leftovers Judge(const QString& folder, const QString& whole) {
    Leftovers left;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++left.files;
        const QString counterpart = whole + u'/' + QDir(folder).relativeFilePath(path);
        if (!QFileInfo::exists(counterpart)) {
            ++left.strangers;
            std::printf("  left behind: %s\n", qPrintable(path));
        } else if (QFileInfo(path).size() != QFileInfo(counterpart).size() || FileHash(path) != FileHash(counterpart)) {
            ++left.partial;
            std::printf("  half-written: %s\n", qPrintable(path));
        }
    }
    return left;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    InitApplication(app);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: gui_extract_bench ARCHIVE EMPTY-FOLDER\n");
        return 2;
    }
    const QString archive = args[1], whole = args[2] + QStringLiteral("/window"),
                  cancelled = args[2] + QStringLiteral("/cancelled");
    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    // No count message after the extraction: the run ends when the work ends.
    if (auto* confirm = windows.config->findChild<QCheckBox*>(QStringLiteral("ckConfirmDecompress")))
        confirm->setChecked(false);
    window.resize(1000, 700);
    window.show();
    app.processEvents();
    window.OpenAndShowArchive(archive);
    if (!window.ArchiveIsOpen()) {
        std::fprintf(stderr, "gui_extract_bench: %s does not open\n", qPrintable(archive));
        return 1;
    }

    // The output window opens when a run wrote lines (errors, or the word that it was cancelled):
    // its lines are printed, the moment is kept and it is closed.
    QElapsedTimer outputShown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &app, [&] {
        auto* output = qobject_cast<norvane::TfrmViewOutput*>(QApplication::activeModalWidget());
        if (!output) return;
        if (!outputShown.isValid()) outputShown.start();
        std::printf("  output window: %s\n", qPrintable(output->Memo1->toPlainText().replace(u'\n', QStringLiteral(" | "))));
        output->accept();
    });
    closer.start(5);

    // The same meter on an idle window for three seconds: what the machine's load alone costs.
    StallMeter stalls;
    stalls.start();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("idle window: longest time without painting %.0f ms\n", stalls.stop());

    QElapsedTimer clock;
    bool failed = false;
    stalls.start();
    clock.start();
    TExtractFlow(window).ExtractEntries(whole, 1, false, OverwriteChoice::Overwrite, &failed);
    const double extractMs = Milliseconds(clock);
    const double stallMs = stalls.stop();
    std::printf("window extract: %s in %.0f ms, longest time without painting %.0f ms\n", failed ? "FAILED" : "ok",
                extractMs, stallMs);
    if (failed) return 1;

    // Cancel: the same extraction into another folder, Cancel pressed after a second.
    outputShown.invalidate();
    QElapsedTimer sinceCancel;
    QTimer::singleShot(1000, &app, [&] {
        if (auto* progress = qobject_cast<norvane::TfrmProgress*>(QApplication::activeModalWidget())) {
            sinceCancel.start();
            progress->BitBtn1->click();
        }
    });
    bool stopped = false;
    TExtractFlow(window).ExtractEntries(cancelled, 1, false, OverwriteChoice::Overwrite, &stopped);
    // The run ends when the job does; the output window it may open afterwards waits for the user.
    double cancelMs = -1;
    if (sinceCancel.isValid())
        cancelMs = outputShown.isValid() ? Milliseconds(sinceCancel) - Milliseconds(outputShown)
                                         : Milliseconds(sinceCancel);
    const Leftovers left = Judge(cancelled, whole);
    std::printf("cancel: run %s, ended %.0f ms after Cancel; %d files left, %d half-written, %d left behind\n",
                stopped ? "stopped" : "NOT STOPPED", cancelMs, left.files, left.partial, left.strangers);
    windows.main.reset();
    return stopped && left.partial == 0 && left.strangers == 0 ? 0 : 1;
}
