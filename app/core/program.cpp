// Start-up in a fixed order: the main window, the settings dialog, the set-password dialog,
// the compact new-archive dialog, the task-choice dialog, the output window. The password prompt
// joins them with the extract flows.
#include "core/program.h"

#include "common/freed_memory.h"
#include "core/main_window.h"
#include "dialogs/choose_task_dialog.h"
#include "dialogs/output_window.h"
#include "dialogs/save_archive_dialog.h"
#include "dialogs/set_password_dialog.h"
#include "dialogs/standard_captions.h"
#include "platform/shell_types.h"

#include <QApplication>
#include <QIcon>

// The window's icon lives in a resource file of the static app library; a static library's
// resources are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(norvane); }

void InitApplication(QApplication& app) {
    norvane::keepFreedMemoryForReuse();
    InitResources();
    app.setApplicationName(QStringLiteral("Norvane"));
    app.setOrganizationName(QStringLiteral("Brenmoor"));
    app.setWindowIcon(QIcon(QStringLiteral(":/norvane/norvane.svg")));
    norvane::SetStandardCaptions(norvane::StandardCaptionsRecord);
    ShellTypes::InitIconTheme();
}

ProgramWindows CreateProgramWindows() {
    ProgramWindows windows;
    windows.main = std::make_unique<TfrmMain>();
    windows.config = new norvane::TfrmConfig(*windows.main, windows.main.get());
    windows.main->SetConfigDialog(windows.config);
    auto* setPassword = new norvane::TfrmSetPassword(windows.main.get());
    windows.main->SetSetPasswordDialog(setPassword);
    auto* saveArchive = new norvane::TfrmSaveArchive(setPassword, windows.main.get());
    windows.main->SetSaveArchiveDialog(saveArchive);
    windows.main->SetChooseTaskDialog(new norvane::TfrmChooseTask(windows.main.get()));
    windows.output = new norvane::TfrmViewOutput(windows.main.get());
    windows.main->SetOutputWindow(windows.output);
    return windows;
}

int RunProgram(QApplication& app, const QStringList& params) {
    ProgramWindows windows = CreateProgramWindows();
    if (!params.isEmpty() && windows.main->ProcessCommandLine(params)) {
        // A job that left lines in the output window did not do all it was asked to: the lines
        // are shown, and the exit code says so to whoever started the job.
        const bool failed = windows.output->HasLines();
        if (failed) windows.output->exec();
        windows.main.reset();
        return failed ? 1 : 0;
    }
    windows.main->show();
    return app.exec();
}
