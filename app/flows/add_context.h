// What the add routes (New, Add, drop, the pending-list routes and the command-line jobs) may use
// of the main window: the long-lived dialogs, the open archive, the command state and showing an
// archive after it changed. The window implements it; the flows know none of its widgets.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace norvane {
class TfrmChooseTask;
class TfrmSaveArchive;
class TfrmSetPassword;
class TfrmViewOutput;
namespace session {
class ArchiveSession;
struct Capabilities;
}  // namespace session
}  // namespace norvane

class AddFlowContext {
public:
    virtual ~AddFlowContext() = default;

    // Parent of the dialogs; null while a command-line job runs without a window.
    virtual QWidget* AddParent() = 0;
    virtual norvane::TfrmViewOutput* OutputWindow() = 0;
    virtual norvane::TfrmSetPassword* SetPasswordDialog() = 0;
    virtual norvane::TfrmSaveArchive* SaveArchiveDialog() = 0;
    virtual norvane::TfrmChooseTask* ChooseTaskDialog() = 0;
    // The settings option that confirms every compression with a count (ckConfirmCompress).
    virtual bool ConfirmCompress() const = 0;

    // The open archive (null / empty when none).
    virtual norvane::session::ArchiveSession* OpenArchiveSession() = 0;
    virtual const norvane::session::Capabilities& OpenArchiveCapabilities() const = 0;
    virtual QString OpenArchiveFile() const = 0;
    virtual bool OwnArchiveOpen() const = 0;

    // Before writing a new archive: commands off, no archive shown (title, list, tree, store).
    virtual void ClearShownArchive() = 0;
    // Commands off (and back) around a change of the open archive.
    virtual void DisableArchiveCommands() = 0;
    virtual void ResetToNoArchive() = 0;
    // Reads an archive and shows it (recent list, tree, list, status bar), without the comment
    // window of opening. Returns the number of file records shown, -1 when it could not be opened.
    virtual int ShowChangedArchive(const QString& path) = 0;
    // Opens an archive as the Open command does.
    virtual void OpenAndShowArchive(const QString& path) = 0;
};
