// The six routes by which files get into archives: New (add dialog, new archive), Add (add dialog,
// open archive), a drop on the window (task choice), and the pending-list routes the drop and the
// command line use: NewArchiveFromPending, AddPendingToCurrent, AddPendingWithDialog and
// AddPendingDirect. Each collects paths and options, runs one session add in the background with
// the progress window up, and shows the archive again afterwards.
//
// Two mends of the design: errors of the writers and of VqzLib are lines in the output window,
// which is shown when an add left lines; and a new archive that replaces an existing file is
// written beside it first and takes its name only once it is complete, so a failed or cancelled
// add leaves the old file as it was.
#pragma once

#include "session/archive_session.h"

#include <QString>
#include <QStringList>

class AddFlowContext;

// The pending list and the two rename flags that live for the whole run.
struct AddFlowState {
    QStringList FilesToAdd;  // full paths, folders with a trailing '/'
    bool SilentRenames = false;
    bool SkipAllRenames = false;
};

// One add: where, what, how.
struct AddJob {
    QString archive;
    QStringList items;
    norvane::session::AddSettings settings;
    QString password;
    bool replaceExisting = false;  // the user agreed to replace the file at `archive`
    bool centred = false;          // the progress window centred on the screen (no main window)
};

class TAddFlow {
public:
    TAddFlow(AddFlowContext& context, AddFlowState& state) : context_(context), state_(state) {}

    void NewArchive();
    void AddFiles();
    // Files dropped on the window. progressShowing: an operation is running (the drop is ignored).
    void Drop(const QStringList& paths, bool progressShowing);
    void NewArchiveFromPending(const QString& name);
    void AddPendingToCurrent(const QString& path);
    void AddPendingWithDialog(const QString& name);
    void AddPendingDirect(const QString& name);

    // Runs one add with the progress window and the output window's lines; `added` receives the
    // number of files added. Exposed for the command-line jobs and the tests.
    norvane::session::Result Run(const AddJob& job, int* added = nullptr);

    // The own format's options without a dialog: level 3, folders recursed, relative paths,
    // lossless images.
    static norvane::session::AddSettings DirectSettings();

private:
    void ShowOutputIfAny();
    void ShowNewArchive(const QString& name);
    bool EngineWriterChosen();

    AddFlowContext& context_;
    AddFlowState& state_;
};
