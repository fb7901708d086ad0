// Takes the desktop screenshots under docs/screenshots: the properties window of an open archive,
// the association dialog (with another program owning two types, in a private XDG folder set by
// make.sh) and the shown list printed to PDF (make.sh renders its first page). Built as
// gui_desktop_screenshots.
#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/file_associate_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/settings_store.h"

#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: gui_desktop_screenshots LANGUAGE(0|1) ARCHIVE OUTPUT_FOLDER SUFFIX\n");
        return 2;
    }
    norvane::MarkFirstStartDone();
    norvane::WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"), args[1]);
    norvane::WriteSettingBool(QStringLiteral("FileAssociation"), QStringLiteral("CheckFileAssociation"), false);
    InitApplication(app);
    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.OpenAndShowArchive(args[2]);
    window.ShowFolder(QString(), true);  // every file, for the printout
    const QString out = args[3] + u'/', suffix = args[4];

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out + QStringLiteral("printed-list-%1.pdf").arg(suffix));
    window.PrintShownList(printer);

    qint64 original = 0, packed = 0;
    for (const TShellItem& item : window.Store().AllItems) {
        original += item.OriginalSize;
        packed += item.PackedSize;
    }
    norvane::TfrmProperties properties(norvane::ArchiveProperties::ForEngineArchive(
        window.CurrentArchivePath(), window.ListerTypeName(), original, packed, int(window.Store().AllItems.size())));
    norvane::TfrmFileAssociate associations;
    properties.show();
    associations.show();
    int failures = 0;
    QTimer::singleShot(800, &app, [&] {
        failures += !properties.grab().save(out + QStringLiteral("properties-%1.png").arg(suffix));
        failures += !associations.grab().save(out + QStringLiteral("associations-%1.png").arg(suffix));
        app.exit(failures);
    });
    return app.exec();
}
