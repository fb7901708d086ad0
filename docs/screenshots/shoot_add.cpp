// Takes the screenshots of the add dialogs under docs/screenshots: the add dialog's two pages, the
// compact new-archive dialog, the task choice, both layouts of the set-password dialog, the rename
// question and the progress window during a real add, in the language the settings store names.
// Built as gui_add_screenshots and run by make.sh under Xvfb.
#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/add_dialog.h"
#include "dialogs/choose_task_dialog.h"
#include "dialogs/progress_window.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/save_archive_dialog.h"
#include "dialogs/set_password_dialog.h"
#include "dialogs/settings_store.h"
#include "flows/add_flow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

QString g_outputFolder, g_suffix;
int g_failures = 0;

// Shows `widget` if needed, lets it lay out and paint, and saves it as NAME-SUFFIX.png.
void Shoot(QWidget* widget, const char* name) {
    widget->show();
    widget->raise();
    QTest::qWait(400);
    const QString path = g_outputFolder + u'/' + QLatin1String(name) + u'-' + g_suffix + QStringLiteral(".png");
    const bool saved = widget->grab().save(path);
    if (!saved) ++g_failures;
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: gui_add_screenshots LANGUAGE(0|1) SUFFIX FOLDER OUTPUT-FOLDER\n");
        return 2;
    }
    norvane::MarkFirstStartDone();
    norvane::WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"), args[1]);
    InitApplication(app);
    g_suffix = args[2];
    const QString folder = args[3];
    g_outputFolder = args[4];
    const QString parent = folder.left(folder.lastIndexOf(u'/'));
    const QString archive = folder + QStringLiteral(".vqz");

    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.resize(900, 560);
    window.show();
    QTest::qWait(300);

    {
        norvane::TFrmCustomOpenDialog add(window.SetPasswordDialog(), &window);
        add.SetArchiveName(archive, true);
        add.SetFolder(folder);
        add.show();
        QTest::qWait(600);  // the folder view lists its files
        add.Pick({QStringLiteral("文档"), QStringLiteral("README.txt")});
        Shoot(&add, "add-files");
        add.PageControl1->setCurrentIndex(1);
        Shoot(&add, "add-options");
    }
    {
        norvane::TfrmSaveArchive* save = window.SaveArchiveDialog();
        save->SetArchiveName(archive, true);
        Shoot(save, "new-archive");
        save->hide();
    }
    {
        norvane::TfrmChooseTask* task = window.ChooseTaskDialog();
        task->EnableAll();
        task->SetEnabled(norvane::TfrmChooseTask::OpenArchive, false);
        task->Choose(norvane::TfrmChooseTask::CurrentArchive);
        Shoot(task, "task-choice");
        task->hide();
    }
    {
        norvane::TfrmSetPassword* password = window.SetPasswordDialog();
        password->ClearPasswords();
        password->show();
        password->edPwd->setText(QStringLiteral("secret"));
        password->edConfirmPwd->setText(QStringLiteral("secret"));
        Shoot(password, "set-password");
        password->cbShowPwd->setChecked(!password->cbShowPwd->isChecked());  // the other layout
        Shoot(password, "set-password-shown");
        password->hide();
    }
    {
        norvane::TfrmRenameFile rename(&window);
        rename.show();
        rename.edFileName->setText(QStringLiteral("年度报告.txt"));
        Shoot(&rename, "rename");
    }
    {
        // A real add of the folder; the progress window is taken once it names a file.
        AddJob job;
        job.archive = parent + QStringLiteral("/progress-") + g_suffix + QStringLiteral(".vqz");
        job.items = {folder + u'/'};
        job.settings = TAddFlow::DirectSettings();
        bool shot = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            auto* progress = qobject_cast<norvane::TfrmProgress*>(QApplication::activeModalWidget());
            if (shot || !progress || progress->Label1->text().isEmpty()) return;
            shot = true;
            Shoot(progress, "progress-add");
        });
        poll.start(20);
        TAddFlow(window, window.AddState()).Run(job);
        if (!shot) {
            ++g_failures;
            std::printf("the add ended before its progress window could be taken\n");
        }
    }
    windows.main.reset();
    return g_failures == 0 ? 0 : 1;
}
