// Takes the screenshots under docs/screenshots: the Norvane window with an archive open, in the
// language the settings store names, drawn by the real X server (Xvfb) so fonts render as on a
// desktop. Built as gui_screenshots and run by make.sh.
#include "core/file_list_view.h"
#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: gui_screenshots LANGUAGE(0|1) ARCHIVE OUTPUT.png [COMMAND]\n");
        return 2;
    }
    // The language is read at start-up; "first" makes the stored choice count.
    norvane::MarkFirstStartDone();
    norvane::WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"), args[1]);
    // The list's columns as a first start leaves them.
    static const char* const kColumns[][2] = {{"ColFileName", "150"}, {"ColFileType", "100"}, {"ColDate", "120"},
                                              {"ColPacked", "100"},   {"ColUnpacked", "100"}, {"ColRatio", "80"},
                                              {"ColAttributes", "0"}, {"ColPath", "0"},       {"ColCRC", "0"}};
    for (const auto& column : kColumns)
        norvane::WriteSettingString(QStringLiteral("FileList"), QLatin1String(column[0]), QLatin1String(column[1]));
    InitApplication(app);

    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.resize(900, 560);
    window.show();
    window.OpenAndShowArchive(args[2]);
    // Open the first folder in the tree and select two rows, as a user looking around would.
    QTreeWidgetItem* root = window.FolderTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) {
            root->child(i)->setExpanded(true);
            break;
        }
    auto* model = window.ListModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const TShellItem* item = model->itemAt(row);
        if (item && !item->isFolderRow()) {
            window.ListView()->selectionModel()->select(
                model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (window.ListView()->selectionModel()->selectedRows().size() == 2) break;
        }
    }
    window.UpdateStatusBar();
    // With a command (AtArctoArc, AtZipFix, AtUUencode): the dialog it opens over the window.
    if (args.size() == 5) {
        QTimer::singleShot(800, &app, [&] {
            QTimer::singleShot(500, &app, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                const bool saved = dialog && dialog->grab().save(args[3]);
                std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(args[3]));
                std::fflush(stdout);
                std::_Exit(saved ? 0 : 1);
            });
            if (auto* action = window.findChild<QAction*>(args[4])) action->trigger();
        });
        return app.exec();
    }
    QTimer::singleShot(800, &app, [&] {
        const bool saved = window.grab().save(args[3]);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(args[3]));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
