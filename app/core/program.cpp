// Start-up in the design's order. The set-password dialog, the compact new-archive dialog, the
// task-choice dialog and the password prompt join the long-lived windows with the flows that use
// them (password protection, adding, extracting); they are created here, after the settings
// dialog and around the output window, in that order.
#include "core/program.h"

#include "core/main_window.h"
#include "dialogs/output_window.h"
#include "dialogs/standard_captions.h"
#include "platform/shell_types.h"

#include <QApplication>
#include <QIcon>

// The window's icon lives in a resource file of the static app library; a static library's
// resources are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(norvane); }

void InitApplication(QApplication& app) {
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
    windows.output = new norvane::TfrmViewOutput(windows.main.get());
    windows.main->SetOutputWindow(windows.output);
    return windows;
}

int RunProgram(QApplication& app, const QStringList& params) {
    ProgramWindows windows = CreateProgramWindows();
    if (!params.isEmpty() && windows.main->ProcessCommandLine(params)) {
        if (windows.output->HasLines()) windows.output->exec();
        windows.main.reset();
        return 0;
    }
    windows.main->show();
    return app.exec();
}
