// Benchmark of the Norvane window with a big archive: how long opening takes until the list is
// shown, the longest time the window goes without painting meanwhile, how long sorting the
// shown rows takes for each key, and how many shell type queries the type cache lets through.
// Run by bench/gui_bench.sh; not a test. With --make-vqz ARCHIVE ITEM... it makes a Vqz archive.
#include "stall_meter.h"

#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/settings_store.h"
#include "norvane/vqz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

int32_t NORVANE_STDCALL GoOn(intptr_t, ProgressInfo*) { return rcContinue; }

// A Vqz archive of files and folders (stored relative to each item) at the best level.
int MakeVqz(const QString& archive, const QStringList& items) {
    FileList list;
    VqzInitFileList(&list);
    for (const QString& item : items) VqzAddFileList(QFile::encodeName(item).constData(), &list);
    AddOptions options{};
    options.pathMode = 2;
    options.level = 3;
    const int32_t result = VqzAddFiles(QFile::encodeName(archive).constData(), &list, &options, GoOn, 0);
    VqzDoneFileList(&list);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    InitApplication(app);
    const QStringList archives = app.arguments().mid(1);
    if (archives.size() >= 3 && archives[0] == QLatin1String("--make-vqz")) return MakeVqz(archives[1], archives.mid(2));
    if (archives.isEmpty()) {
        std::fprintf(stderr, "usage: gui_open_bench ARCHIVE...\n");
        return 2;
    }
    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.resize(1000, 700);
    window.show();
    app.processEvents();

    for (const QString& archive : archives) {
        StallMeter stalls;
        const int queriesBefore = window.TypeCache().queries();
        QElapsedTimer clock;
        stalls.start();
        clock.start();
        window.OpenAndShowArchive(archive);
        window.repaint();  // the list's first rows drawn
        const double openMs = Milliseconds(clock);
        const double stallMs = stalls.stop();
        const int entries = int(window.Store().AllItems.size());
        std::printf("%s\n  entries %d, open and show %.0f ms, longest time without painting %.0f ms, "
                    "shell type queries %d\n",
                    qPrintable(archive), entries, openMs, stallMs, window.TypeCache().queries() - queriesBefore);

        // Every file in one flat list, then each sort key twice (ascending, descending).
        QTreeWidgetItem* allFiles = window.FolderTree()->topLevelItem(0)->child(0);
        const int queriesBeforeAll = window.TypeCache().queries();
        clock.restart();
        window.FolderTree()->setCurrentItem(allFiles);
        window.repaint();
        std::printf("  all files in one list: %d rows in %.0f ms (type names and icons included), "
                    "shell type queries %d\n",
                    window.ListModel()->rowCount(), Milliseconds(clock), window.TypeCache().queries() - queriesBeforeAll);
        static const char* const kKeys[] = {"name", "type", "date", "packed", "size", "ratio",
                                            "attributes", "path", "crc", "encrypted"};
        for (int key = 0; key < 10; ++key) {
            double worst = 0;
            for (int pass = 0; pass < 2; ++pass) {
                clock.restart();
                window.SetSortKey(key);
                worst = std::max(worst, Milliseconds(clock));
            }
            std::printf("  sort by %-10s %6.0f ms\n", kKeys[key], worst);
        }
        window.SetSortKey(0);
    }
    windows.main.reset();
    return 0;
}
