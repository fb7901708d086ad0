// Program start: the application object's identity, the windows that live for the whole run in
// their order, the command line, and the message loop.
#pragma once

#include <QStringList>
#include <memory>

class QApplication;
class TfrmMain;
namespace norvane {
class TfrmConfig;
class TfrmViewOutput;
}  // namespace norvane

// Names the application "Norvane" (organisation "Brenmoor", which also names the settings store),
// records the standard captions and picks an icon theme. Call once after creating the QApplication.
void InitApplication(QApplication& app);

// The long-lived windows. The main window owns the others (they are its child dialogs).
struct ProgramWindows {
    std::unique_ptr<TfrmMain> main;
    norvane::TfrmConfig* config = nullptr;
    norvane::TfrmViewOutput* output = nullptr;
};

// Creates the main window (its creation applies the start-up settings and the language), then
// the settings dialog and the output window.
ProgramWindows CreateProgramWindows();

// The whole run: windows, command-line job or message loop. Returns the exit code.
int RunProgram(QApplication& app, const QStringList& params);
