// Reading entries out of the open archive: Extract to (the extract dialog), ExtractEntries (the
// dialog, the command line and drag-out share it), View (extract one entry to a view folder and
// open it with the desktop's default program) and the files a drag out of the list carries.
// Each runs one session job in the background with the progress window up.
//
// Failures are not silent: every entry that could not be extracted (checksum, password, full
// disk, unsupported method) and a job that did not finish are lines in the output window, which
// is shown when the operation left lines; an operation that succeeded shows nothing.
#pragma once

#include "session/archive_session.h"

#include <QString>
#include <QStringList>
#include <functional>

class ExtractFlowContext;

// The extract dialog's overwrite choice.
enum class OverwriteChoice { Ask = 0, Overwrite = 1, Never = 2 };

class TExtractFlow {
public:
    explicit TExtractFlow(ExtractFlowContext& context) : context_(context) {}

    // The destination proposed for an archive: its path without the extension.
    static QString ProposedDestination(const QString& archive);

    // The Extract to command.
    void ExtractTo();
    // scope 0: the selected entries, 1: all. False when the destination is a file (said in a
    // message box). `failed` receives whether the job reported errors or did not finish.
    bool ExtractEntries(const QString& destination, int scope, bool flatten, OverwriteChoice choice,
                        bool* failed = nullptr);
    // The View command: the selected file entry into a new view folder, then opened.
    void View();
    // Drag out: the selection extracted into a new view folder (without folders from the
    // all-files node); the paths the drag carries, empty when nothing was extracted.
    QStringList ExtractForDrag();

    // How a viewed file is opened; the desktop's default program unless replaced.
    static std::function<bool(const QString&)>& Opener();

    // Centre the progress window on the screen (a command-line job has no main window).
    bool centred = false;

private:
    void RunExtraction(const std::vector<std::string>& patterns, const QString& target, bool flatten,
                       OverwriteChoice choice, bool* failed, bool reportCount);

    ExtractFlowContext& context_;
};

// Mouse travel that starts a drag out of the list: 10 pixels or more in either direction.
bool DragDistanceReached(int dx, int dy);
